form POPUPFORM
  border none
  position 5 6
  size 100 32
  font "MS UI Gothic" 24
end
