# FORM10: every font window on the main form, every ink window in the drawing
# window, and the window copy of the element correction dialog. A popup
# without caption, frame, system menu or close box, not topmost, with no
# extended style, hidden until shown. Position and size are set by the code
# that loads it.
form FORM10
  border none
  controlbox false
  minbutton false
  maxbutton false
  style WS_POPUP
  position 0 0
  size 16 16
  backcolor &HFFFFFF
  autoredraw false
end
