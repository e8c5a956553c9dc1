# NMAX: the tool windows (the two palettes and the help windows). Hidden when
# loaded; CreateToolWindow sets the client size, colour and caption. Its close
# box asks NMAX_QUERYCLOSE, which hides the window instead. Its only control,
# the check box CHECK2, is hidden and never shown.
form NMAX
  caption ""
  border fixed
  controlbox true
  minbutton false
  maxbutton false
  position 31 96
  size 618 390
  backcolor &HF3F3F3
  font "MS UI Gothic" 12
  autoredraw true
  control CHECK2 check
    position 8 8
    size 120 18
    caption ""
    visible false
  end
end
