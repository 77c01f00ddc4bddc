" Vim compiler file
" Compiler:	wavelark --check, diagnostics in the gnu format
"
" :make checks every channel of the tune folder that holds the current file
" and fills the quickfix list with its errors and warnings:
"   tune/channel0.wlk:3:5: error: invalid syntax: 'x'
"   tune/channel1.wlk:7:1: warning: <message>
"   tune/channels.txt: error: <message>        (a problem of the folder)
" Lines and columns count from 1; a column counts bytes, a tab as one.
" g:wavelark_program names the program when it is not "wavelark" on PATH.

if exists('current_compiler')
  finish
endif
let current_compiler = 'wavelark'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

" %:h:S is the current file's folder, quoted for the shell when :make runs.
execute 'CompilerSet makeprg=' . escape(get(g:, 'wavelark_program', 'wavelark')
      \ . ' --check --diagnostics=gnu -d %:h:S', ' \|"')

" %f stops at the first ": error: " or position that follows it, so file
" names may hold blanks, and messages may hold colons and quotes.
CompilerSet errorformat=
      \%f:%l:%c:\ %trror:\ %m,
      \%f:%l:%c:\ %tarning:\ %m,
      \%f:\ %trror:\ %m,
      \%f:\ %tarning:\ %m

let &cpo = s:cpo_save
unlet s:cpo_save
