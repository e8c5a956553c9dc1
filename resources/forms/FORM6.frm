# FORM6: the lowercase choice of the recognition dialog (window 7): a caption
# without system menu or close box.
form FORM6
  caption "英小文字の取り使いの選択"
  style WS_CAPTION
  position 72 117
  size 280 150
  font "MS UI Gothic" 16
  autoredraw true
  control GROUP1 group
    position 28 14
    size 210 94
    caption " 英小文字の取り扱い "
    font "ＭＳ Ｐゴシック" 12
  end
  control RADIO1 radio
    position 56 35
    size 150 21
    caption "英小文字イタリック体"
    value true
    font "ＭＳ Ｐゴシック" 12
  end
  control RADIO2 radio
    position 56 70
    size 150 21
    caption "普通の小文字"
    font "ＭＳ Ｐゴシック" 12
  end
end
