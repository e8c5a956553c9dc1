form A
font "Arial" nan
end
