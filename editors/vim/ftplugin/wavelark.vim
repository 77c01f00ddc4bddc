" Vim filetype plugin for wavelark channel notation

if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

" Comments run from ";" to the line end.
setlocal commentstring=;\ %s
setlocal comments=:;
" wavelark reads a tab as an error: indent with blanks.
setlocal expandtab
" Break long comment lines only, never a line of commands.
setlocal formatoptions-=t formatoptions+=croql

compiler wavelark

let b:undo_ftplugin = 'setlocal commentstring< comments< expandtab< formatoptions< makeprg< errorformat<'
