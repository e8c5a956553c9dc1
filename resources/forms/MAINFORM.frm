# MAINFORM: the main form (window 0). Start-up sets its caption.
form MAINFORM
  caption "Velmora"
  border sizable
  exstyle WS_EX_ACCEPTFILES
  position 163 164
  size 869 619
  backcolor &HF0F0F0
  font "MS UI Gothic" 16
  autoredraw true
  mousepointer 0
end
