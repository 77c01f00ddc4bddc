" Channel files of a wavelark tune: channel0.wlk, channel1.wlk, ... and any
" other notation kept in a .wlk file.
autocmd BufNewFile,BufRead *.wlk setfiletype wavelark
" Scores: a whole tune in beats and bars, in one file.
autocmd BufNewFile,BufRead *.wlks setfiletype wavelarkscore
