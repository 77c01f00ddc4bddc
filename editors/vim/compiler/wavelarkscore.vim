" Vim compiler file
" Compiler:	wavelark --check of a score, diagnostics in the gnu format
"
" :make checks the current score (song.wlks) and fills the quickfix list
" with its errors and warnings at the score's own lines and columns:
"   song.wlks:4:9: error: invalid syntax: 'x'
" The messages are read as for a tune folder (compiler/wavelark.vim).

if exists('current_compiler')
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

" The folder's compiler sets the errorformat; only the command differs.
runtime! compiler/wavelark.vim
let current_compiler = 'wavelarkscore'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

" %:S is the current file, quoted for the shell when :make runs.
execute 'CompilerSet makeprg=' . escape(get(g:, 'wavelark_program', 'wavelark')
      \ . ' --check --diagnostics=gnu -d %:S', ' \|"')

let &cpo = s:cpo_save
unlet s:cpo_save
