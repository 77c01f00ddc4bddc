" Runs in Vim itself, headless:
"   vim -N -u NONE -i NONE -Es -S tests/editors/vim_make_test.vim
" Opens a channel file of a copy of fixtures/tune, in a folder whose name has
" a blank, runs :make with the wavelark compiler plugin and checks what lands
" in the quickfix list and where the cursor goes. wavelark --check is played
" by fake-wavelark.sh, which prints fixtures/check-gnu.txt; set
" WAVELARK_CHECK_COMMAND to run another program, whose messages are then not
" compared. With WAVELARK_PROGRAM set, :make also runs that program's real
" --check on fixtures/realtune.

let s:here = expand('<sfile>:p:h')
let s:root = fnamemodify(s:here, ':h:h')
execute 'set runtimepath^=' .. fnameescape(s:root .. '/editors/vim')
filetype plugin on

let s:stub = empty($WAVELARK_CHECK_COMMAND)
let g:wavelark_program = s:stub ? s:here .. '/fake-wavelark.sh' : $WAVELARK_CHECK_COMMAND

function s:TestMakeFillsTheQuickfixListAndJumpsToTheFirstError() abort
  let top = tempname()
  let tune = top .. '/my tune'
  call mkdir(tune, 'p')
  for name in readdir(s:here .. '/fixtures/tune')
    call writefile(readfile(s:here .. '/fixtures/tune/' .. name, 'b'), tune .. '/' .. name, 'b')
  endfor
  execute 'cd' fnameescape(top)
  edit my\ tune/channel1.wlk
  call assert_equal(g:wavelark_program .. ' --check --diagnostics=gnu -d %:h:S', &l:makeprg)

  silent make

  let got = map(getqflist(), {_, e -> [bufname(e.bufnr), e.lnum, e.col, e.type, e.valid, e.text]})
  let want = [
        \ ['my tune/channel0.wlk', 3, 5, 'e', 1, "invalid syntax: 'x'"],
        \ ['my tune/channel1.wlk', 7, 1, 'w', 1, 'the last note goes on sounding to the end of the tune: end the channel with a rest such as "r1"'],
        \ ['my tune/channel2.wlk', 0, 0, 'e', 1, 'missing file: channels.txt asks for 3 channels'],
        \ ]
  if !s:stub
    call map(got, 'v:val[:4]')
    call map(want, 'v:val[:4]')
  endif
  call assert_equal(want, got)
  " The cursor lands on the offending character of the first error.
  call assert_equal('my tune/channel0.wlk', bufname('%'))
  call assert_equal([3, 5], [line('.'), col('.')])
  call assert_equal('x', getline('.')[col('.') - 1])
endfunction

" The real wavelark --check on fixtures/realtune, when the test is given the
" program in WAVELARK_PROGRAM: an error in a channel file and a warning at a
" number of channels.txt. The same for a score, below.
function s:TestMakeWithTheRealCheck() abort
  let top = tempname()
  let tune = top .. '/real tune'
  call mkdir(tune, 'p')
  for name in readdir(s:here .. '/fixtures/realtune')
    call writefile(readfile(s:here .. '/fixtures/realtune/' .. name, 'b'), tune .. '/' .. name, 'b')
  endfor
  execute 'cd' fnameescape(top)
  let g:wavelark_program = $WAVELARK_PROGRAM
  edit real\ tune/channel1.wlk
  silent make
  let got = map(getqflist(), {_, e -> [bufname(e.bufnr), e.lnum, e.col, e.type, e.valid, e.text]})
  let want = [
        \ ['real tune/channel0.wlk', 3, 3, 'e', 1, "invalid syntax: 'x'"],
        \ ['real tune/channels.txt', 1, 7, 'w', 1, 'wave type 9 has no generator: channel 2 plays a square wave (0)'],
        \ ]
  call assert_equal(want, got)
  call assert_equal('real tune/channel0.wlk', bufname('%'))
  call assert_equal('x', getline('.')[col('.') - 1])
endfunction

" A score is checked on its own, not its folder: :make on fixtures/score's
" song.wlks, in a folder whose name has a blank, lands on the error inside
" the phrase at the score's own line and column, then on the wrong bar.
function s:TestMakeOnAScore() abort
  let top = tempname()
  let folder = top .. '/my scores'
  call mkdir(folder, 'p')
  call writefile(readfile(s:here .. '/fixtures/score/song.wlks', 'b'), folder .. '/song.wlks', 'b')
  execute 'cd' fnameescape(top)
  let g:wavelark_program = $WAVELARK_PROGRAM
  edit my\ scores/song.wlks
  call assert_equal('wavelarkscore', &filetype)
  call assert_equal($WAVELARK_PROGRAM .. ' --check --diagnostics=gnu -d %:S', &l:makeprg)
  " The cursor starts elsewhere: :make must move it.
  call cursor(1, 1)
  silent make
  let got = map(getqflist(), {_, e -> [bufname(e.bufnr), e.lnum, e.col, e.type, e.valid, e.text]})
  let want = [
        \ ['my scores/song.wlks', 4, 4, 'e', 1, "invalid syntax (in phrase riff, played from line 6, column 5): 'x'"],
        \ ['my scores/song.wlks', 8, 22, 'e', 1, "the bar that ends here lasts 4 beats; a bar of 3/4 lasts 3: '|'"],
        \ ]
  call assert_equal(want, got)
  call assert_equal('my scores/song.wlks', bufname('%'))
  call assert_equal([4, 4], [line('.'), col('.')])
  call assert_equal('x', getline('.')[col('.') - 1])
  cnext
  call assert_equal('|', getline('.')[col('.') - 1])
endfunction

try
  call s:TestMakeFillsTheQuickfixListAndJumpsToTheFirstError()
  if !empty($WAVELARK_PROGRAM)
    call s:TestMakeWithTheRealCheck()
    call s:TestMakeOnAScore()
  endif
catch
  call add(v:errors, 'exception: ' .. v:exception .. ' at ' .. v:throwpoint)
endtry

if empty(v:errors)
  call writefile(['vim :make: quickfix list and cursor as expected'], '/dev/stdout')
  qall!
endif
call writefile(v:errors + [len(v:errors) .. ' mismatches'], '/dev/stdout')
cquit!
