# FORM4: a borderless popup: window 4 (separator marker, element preview) and
# the tooltip window.
form FORM4
  border none
  controlbox false
  minbutton false
  maxbutton false
  style WS_POPUP
  position 66 87
  size 100 32
  font "MS UI Gothic" 24
  autoredraw true
end
