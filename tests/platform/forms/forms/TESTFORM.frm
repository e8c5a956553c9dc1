# A test form: one of each control kind the layer builds.
form TESTFORM
  caption "テスト フォーム"
  border fixed
  controlbox true
  minbutton true
  exstyle WS_EX_ACCEPTFILES
  position 100 80
  size 400 300
  backcolor &HF3F3F3
  forecolor 0
  font "MS UI Gothic" 16
  autoredraw true

  control BUTTON4 button
    caption "作　成"
    position 20 200
    size 78 24
    tabindex 2
  end
  control EDIT3 edit
    position 20 20
    size 110 20
    style ES_AUTOHSCROLL ES_NOHIDESEL
    exstyle WS_EX_CLIENTEDGE
    font "ＭＳ Ｐゴシック" 14
    backcolor &HFFFFFF
    tabindex 0
  end
  control EDIT5 edit
    position 20 50
    size 45 16
    style ES_NUMBER
    visible false
    tabindex 1
  end
  control GROUP1 group
    caption " 英小文字の取り扱い "
    position 200 14
    size 180 94
  end
  control RADIO1 radio
    caption "英小文字イタリック体"
    position 210 35
    size 150 21
    value true
  end
  control RADIO2 radio
    caption "普通の小文字"
    position 210 70
    size 150 21
  end
  control LABEL1 label
    caption "ラベル"
    position 20 90
    size 60 14
  end
  control PICTURE1 picture
    position 20 120
    size 64 48
  end
end
