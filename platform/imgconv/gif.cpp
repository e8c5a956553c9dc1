// GIF through giflib: the first frame in (transparency on white, interlaced
// frames placed row by row); one frame out with the palette of a Quantizer,
// its rows mapped and handed to the coder one at a time.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/core/cputime.h"
#include "platform/imgconv/internal.h"

namespace picconv {

namespace {

// What the decoder reads from.
struct Reader {
  Source* in;
  bool pastDeadline = false;  // a read was refused past the deadline
};

// A read past the thread's deadline of processor time gets no bytes, which
// fails the decode: the library reads a sub-block at a time, so that even a
// line of nothing but clear codes passes here often. The clock is read every
// few KB or every thousand-odd reads, not at each: a picture of one-byte
// sub-blocks makes two reads a byte.
int ReadFromSource(GifFileType* gif, GifByteType* data, int length) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  if (length <= 0) return 0;
  if (vplat::PastCpuDeadlineAfter(static_cast<std::size_t>(length))) {
    reader->pastDeadline = true;
    return 0;
  }
  return static_cast<int>(reader->in->Read(data, static_cast<std::size_t>(length)));
}

int WriteToFile(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<FileSink*>(gif->UserData);
  if (length <= 0) return 0;
  return out->Put(data, static_cast<std::size_t>(length)) ? length : 0;
}

// Closes a decoder or encoder on every path out of a function.
struct DecoderCloser {
  GifFileType* gif;
  ~DecoderCloser() {
    int err = 0;
    if (gif) DGifCloseFile(gif, &err);
  }
};

// Reads the records before the first image, keeping the transparent index of
// the graphic control extension that precedes it. False on a broken file or
// one that holds no image.
bool SeekFirstImage(GifFileType* gif, int& transparent) {
  transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == IMAGE_DESC_RECORD_TYPE) return true;
    if (type == TERMINATE_RECORD_TYPE) return false;
    if (type != EXTENSION_RECORD_TYPE) return false;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
      GraphicsControlBlock gcb;
      if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
        transparent = gcb.TransparentColor;
      }
    }
    while (block) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
  }
}

// The first frame of the file `gif` reads through `reader`.
Status DecodeFirstFrame(GifFileType* gif, Reader& reader, Picture& pic) {
  const Source& file = *reader.in;
  int transparent = NO_TRANSPARENT_COLOR;
  if (!SeekFirstImage(gif, transparent)) return PICCONV_BAD_DATA;
  if (DGifGetImageDesc(gif) == GIF_ERROR) return PICCONV_BAD_DATA;

  const GifImageDesc& desc = gif->Image;
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!map || desc.Width < 1 || desc.Height < 1) return PICCONV_BAD_DATA;
  // The frame lies on the logical screen; a screen too small for its frame
  // (seen in broken files) grows to hold it.
  std::int64_t canvasW = std::max<std::int64_t>(gif->SWidth, std::int64_t{desc.Left} + desc.Width);
  std::int64_t canvasH = std::max<std::int64_t>(gif->SHeight, std::int64_t{desc.Top} + desc.Height);
  Status alloc = AllocatePicture(pic, canvasW, canvasH, file.Size(), Fill::White);
  if (alloc != kOk) return alloc;

  std::uint8_t palette[256][3] = {};
  for (int i = 0; i < map->ColorCount && i < 256; ++i) {
    palette[i][0] = map->Colors[i].Blue;
    palette[i][1] = map->Colors[i].Green;
    palette[i][2] = map->Colors[i].Red;
  }

  Bytes line(static_cast<std::size_t>(desc.Width));
  // Rows of an interlaced frame come in four passes.
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  int passes = desc.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    int start = desc.Interlace ? kStart[pass] : 0;
    int step = desc.Interlace ? kStep[pass] : 1;
    for (int y = start; y < desc.Height; y += step) {
      if (vplat::PastCpuDeadline()) return kPastDeadline;
      if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return PICCONV_BAD_DATA;
      std::uint8_t* dst = pic.Row(desc.Top + y) + std::size_t{static_cast<unsigned>(desc.Left)} * 3;
      for (int x = 0; x < desc.Width; ++x, dst += 3) {
        int idx = line[static_cast<std::size_t>(x)];
        if (idx == transparent) continue;  // stays white
        dst[0] = palette[idx][0];
        dst[1] = palette[idx][1];
        dst[2] = palette[idx][2];
      }
    }
  }
  return kOk;
}

}  // namespace

Status DecodeGif(Source& file, Picture& pic) {
  if (file.Size() < 6) return PICCONV_BAD_DATA;
  Reader reader{&file};
  int err = 0;
  DecoderCloser closer{DGifOpen(&reader, ReadFromSource, &err)};
  Status st = kOk;
  if (!closer.gif)
    st = err == D_GIF_ERR_NOT_ENOUGH_MEM ? PICCONV_TOO_LARGE : PICCONV_BAD_DATA;
  else
    st = DecodeFirstFrame(closer.gif, reader, pic);
  // A read refused past the deadline fails the decode wherever it is seen.
  return st != kOk && reader.pastDeadline ? kPastDeadline : st;
}

Status EncodeGif(const Picture& pic, FileSink& out) {
  Quantizer quantizer(pic);
  const std::vector<std::uint32_t>& palette = quantizer.Palette();
  // One row of indices at a time: the coder's one stream of codes runs on
  // across the rows, so that rows handed over one by one code as the whole
  // index at once would.
  Bytes line(static_cast<std::size_t>(pic.width));
  // Colour tables hold a power of two of entries, at least 2.
  int bits = 1;
  while ((1 << bits) < static_cast<int>(palette.size())) ++bits;
  ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
  if (!map) return PICCONV_TOO_LARGE;
  for (int i = 0; i < (1 << bits); ++i) {
    std::uint32_t c = i < static_cast<int>(palette.size()) ? palette[static_cast<std::size_t>(i)] : 0;
    map->Colors[i].Red = static_cast<GifByteType>(c >> 16);
    map->Colors[i].Green = static_cast<GifByteType>(c >> 8);
    map->Colors[i].Blue = static_cast<GifByteType>(c);
  }

  int err = 0;
  GifFileType* gif = EGifOpen(&out, WriteToFile, &err);
  if (!gif) {
    GifFreeMapObject(map);
    return PICCONV_TOO_LARGE;
  }
  bool ok = EGifPutScreenDesc(gif, pic.width, pic.height, bits, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, pic.width, pic.height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < pic.height; ++y) {
    quantizer.NextRow(line.data());
    ok = EGifPutLine(gif, line.data(), pic.width) == GIF_OK;
  }
  if (EGifCloseFile(gif, &err) == GIF_ERROR) ok = false;
  GifFreeMapObject(map);
  return ok ? kOk : PICCONV_TOO_LARGE;
}

}  // namespace picconv
