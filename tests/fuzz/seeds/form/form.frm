form MAIN  # comment
caption "数式 ""q"""
border fixed
position 10 20
size 300 200
backcolor &HFFFFFF
font "MS UI Gothic" 9
autoredraw true
control B1 button
caption "OK"
position 5 5
size 60 20
end
control E1 edit
position 5 30
size 100 20
font "Arial" 12.5
end
control S1 statusbar
end
end
