# FORM2: a borderless popup: window 2 (diagnostics list, symbol preview) and
# the label windows of the dialog window.
form FORM2
  border none
  controlbox false
  minbutton false
  maxbutton false
  style WS_POPUP
  position 283 99
  size 172 56
  font "MS UI Gothic" 16
  autoredraw true
  mousepointer 0
end
