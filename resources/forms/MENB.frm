# MENB: the main-menu panel. Start-up makes it a child of the main form at
# (0, 0), 216 x 1000, and moves the controls into the drawn panel.
form MENB
  border none
  controlbox false
  minbutton false
  maxbutton false
  style WS_POPUP
  position 225 225
  size 656 470
  font "MS UI Gothic" 24
  autoredraw true
  control EDIT7 edit
    position 84 54
    size 110 20
    style ES_AUTOHSCROLL ES_NOHIDESEL
    exstyle WS_EX_CLIENTEDGE
    maxlength 32767
    tabstop true
    font "ＭＳ Ｐゴシック" 14
    forecolor &H000000
    backcolor &HFFFFFF
  end
  control EDIT8 edit
    position 84 96
    size 110 20
    style ES_AUTOHSCROLL ES_NOHIDESEL
    exstyle WS_EX_CLIENTEDGE
    maxlength 32767
    tabstop true
    font "ＭＳ Ｐゴシック" 14
    forecolor &H000000
    backcolor &HFFFFFF
  end
  control BUTTON4 button
    position 102 132
    size 78 24
    caption "作　成"
    tabstop true
    font "ＭＳ Ｐゴシック" 14
  end
  control EDIT9 edit
    position 48 234
    size 140 20
    style ES_AUTOHSCROLL ES_NOHIDESEL
    exstyle WS_EX_CLIENTEDGE
    maxlength 32767
    tabstop true
    font "ＭＳ Ｐゴシック" 14
    forecolor &H000000
    backcolor &HFFFFFF
  end
  control BUTTON5 button
    position 66 282
    size 78 24
    caption "Enter"
    tabstop true
    font "ＭＳ Ｐゴシック" 14
  end
end
