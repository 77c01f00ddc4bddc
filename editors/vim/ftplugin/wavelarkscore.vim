" Vim filetype plugin for wavelark scores (*.wlks)

if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

" Comments run from ";" to the line end.
setlocal commentstring=;\ %s
setlocal comments=:;
" A tab inside a part is an error: indent with blanks.
setlocal expandtab
" Break long comment lines only, never a line of notation.
setlocal formatoptions-=t formatoptions+=croql

compiler wavelarkscore

let b:undo_ftplugin = 'setlocal commentstring< comments< expandtab< formatoptions< makeprg< errorformat<'
