# INPWND: the drawing window (window 1), where symbols are written by hand.
# Start-up sets its caption and disables its close command.
form INPWND
  caption "SubForm"
  border sizable
  position 313 228
  size 588 500
  font "ＭＳ ゴシック" 14
  autoredraw true
end
