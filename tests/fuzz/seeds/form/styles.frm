form A
style WS_POPUP 0x10000
end
