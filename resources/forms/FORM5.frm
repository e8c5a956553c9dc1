# FORM5: the dialog window 8 of the recognition and correction dialogs, with
# caption, system menu and minimize box but no sizing border. The dialogs set
# its caption.
form FORM5
  caption ""
  style WS_CAPTION WS_SYSMENU WS_MINIMIZEBOX
  position 159 172
  size 620 466
  font "ＭＳ ゴシック" 12
  autoredraw true
  control EDIT3 edit
    position 98 273
    size 45 22
    exstyle WS_EX_CLIENTEDGE
    visible false
    font "ＭＳ ゴシック" 14
  end
  control EDIT4 edit
    position 182 273
    size 45 22
    exstyle WS_EX_CLIENTEDGE
    visible false
    font "ＭＳ ゴシック" 14
  end
  control EDIT5 edit
    position 273 266
    size 45 16
    style ES_NUMBER
    exstyle WS_EX_CLIENTEDGE
    visible false
    font "ＭＳ Ｐゴシック" 12
  end
  control BUTTON3 button
    position 371 294
    size 50 24
    caption "終了"
    visible false
    font "System" 19
  end
  control BUTTON6 button
    position 231 336
    size 70 24
    caption "キャンセル"
    visible true
    font "Times New Roman" 14
  end
end
