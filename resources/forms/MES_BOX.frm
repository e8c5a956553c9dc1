# MES_BOX: the input box (window 10): a text, an entry and an OK button.
form MES_BOX
  caption "入力"
  border fixed
  controlbox true
  minbutton false
  maxbutton false
  position 300 300
  size 360 140
  font "MS UI Gothic" 12
  autoredraw true
  control LABEL1 label
    position 12 10
    size 330 20
    caption ""
  end
  control EDIT1 edit
    position 12 38
    size 250 22
    style ES_AUTOHSCROLL
    exstyle WS_EX_CLIENTEDGE
    backcolor &HFFFFFF
  end
  control BUTTON1 button
    position 272 37
    size 70 24
    caption "OK"
  end
end
