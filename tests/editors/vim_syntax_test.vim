" Runs in Vim itself, headless:
"   vim -N -u NONE -i NONE -Es -S tests/editors/vim_syntax_test.vim
" Loads editors/vim as the only plugin folder and checks, character by
" character, the token class Vim's syntax engine gives the lines of
" tokens.cases and score.cases, standalone and in the sample files. Prints every mismatch and
" exits with status 1 if there was one.

let s:here = expand('<sfile>:p:h')
let s:root = fnamemodify(s:here, ':h:h')
execute 'set runtimepath^=' .. fnameescape(s:root .. '/editors/vim')
filetype plugin on
syntax on

let s:tokens = json_decode(join(readfile(s:root .. '/editors/tokens.json'), "\n"))
let s:classes = s:tokens.classes
let s:all_classes = s:tokens.classes + s:tokens.scoreClasses
" A score's groups never show in a channel file, so one table serves both.
let s:paint_of_group = {}
for s:class in s:all_classes
  let s:paint_of_group[s:class.vim] = s:class.paint
endfor

" The paint letter of the character at line lnum, byte column col: the class
" whose group the item is, or links to; "." where no item is.
function s:PaintAt(lnum, col) abort
  let id = synID(a:lnum, a:col, 1)
  if id == 0
    return '.'
  endif
  let name = synIDattr(id, 'name')
  for _ in range(8)
    if has_key(s:paint_of_group, name)
      return s:paint_of_group[name]
    endif
    let hl = hlget(name)
    if empty(hl) || !has_key(hl[0], 'linksto')
      break
    endif
    let name = hl[0].linksto
  endfor
  return '?'
endfunction

function s:PaintOf(lnum) abort
  let text = getline(a:lnum)
  let paint = ''
  for i in range(strchars(text))
    let paint ..= s:PaintAt(a:lnum, byteidx(text, i) + 1)
  endfor
  return paint
endfunction

" Cases of tokens.cases: [{'sample': N or 0, 'text': ..., 'paint': ...}].
function s:ReadCases(file = 'tokens.cases') abort
  let cases = []
  let sample = 0
  let lines = readfile(s:here .. '/' .. a:file)
  let i = 0
  while i < len(lines)
    let line = lines[i]
    if line =~# '^sample '
      let sample = str2nr(matchstr(line, '\d\+'))
    elseif line =~# '^line  '
      let shown = line[6:]
      let given = lines[i + 1][6:]
      " An escape takes two characters in the line and two letters in the paint.
      let text = ''
      let paint = ''
      let j = 0
      while j < strchars(shown)
        let c = strcharpart(shown, j, 1)
        let next = strcharpart(shown, j + 1, 1)
        if c ==# '\' && (next ==# 't' || next ==# 'r')
          let text ..= next ==# 't' ? "\t" : "\r"
          let paint ..= strcharpart(given, j, 1)
          let j += 2
        else
          let text ..= c
          let paint ..= strcharpart(given, j, 1)
          let j += 1
        endif
      endwhile
      call add(cases, {'sample': sample, 'text': text, 'paint': paint})
      let sample = 0
      let i += 1
    endif
    let i += 1
  endwhile
  return cases
endfunction

function s:CheckLine(lnum, case, where) abort
  let got = s:PaintOf(a:lnum)
  if got !=# a:case.paint
    call add(v:errors, printf("%s %s\n  expected %s\n  got      %s",
          \ a:where, string(a:case.text), a:case.paint, got))
  endif
endfunction

function s:TestEachClassLinksToItsStandardGroup() abort
  setlocal filetype=wavelarkscore
  for class in s:all_classes
    let hl = hlget(class.vim)
    call assert_equal(class.vimLink, empty(hl) ? '' : get(hl[0], 'linksto', ''),
          \ class.name .. ': ' .. class.vim .. ' links to')
  endfor
endfunction

function s:TestCaseLinesShowTheirClasses(file, filetype) abort
  enew!
  execute 'setlocal buftype=nofile filetype=' .. a:filetype
  let cases = filter(s:ReadCases(a:file), 'v:val.sample == 0')
  call setline(1, map(copy(cases), 'v:val.text'))
  for i in range(len(cases))
    call s:CheckLine(i + 1, cases[i], 'line')
  endfor
  return len(cases)
endfunction

function s:TestSampleLinesShowTheirClasses(sample, file, filetype, classes) abort
  execute 'edit!' fnameescape(s:root .. '/editors/sample/' .. a:sample)
  call assert_equal(a:filetype, &filetype, 'filetype of the sample')
  let cases = filter(s:ReadCases(a:file), 'v:val.sample > 0')
  for case in cases
    if getline(case.sample) !=# case.text
      call add(v:errors, printf('sample line %d reads %s, not %s',
            \ case.sample, string(getline(case.sample)), string(case.text)))
    else
      call s:CheckLine(case.sample, case, 'sample line ' .. case.sample)
    endif
  endfor
  " The sample is there to show every class.
  let shown = {}
  for lnum in range(1, line('$'))
    for letter in split(s:PaintOf(lnum), '\zs')
      let shown[letter] = 1
    endfor
  endfor
  for class in a:classes
    call assert_true(has_key(shown, class.paint), a:sample .. ' shows no ' .. class.name)
  endfor
  return len(cases)
endfunction

function s:TestChannelFilesGetTheFiletypeAndItsSettings() abort
  for name in ['channel0.wlk', 'channel3.wlk', 'tune.wlk', 'CHANNEL1.wlk']
    execute 'edit!' fnameescape(tempname() .. '/' .. name)
    call assert_equal('wavelark', &filetype, name)
    call assert_equal('; %s', &l:commentstring, name .. ': commentstring')
    call assert_true(&l:expandtab, name .. ': expandtab, since a tab is invalid')
    call assert_equal('wavelark', get(b:, 'current_compiler', ''), name .. ': compiler')
  endfor
  edit! `=tempname() .. '/channels.txt'`
  call assert_notequal('wavelark', &filetype, 'channels.txt is no notation')
endfunction

function s:TestScoresGetTheirFiletypeAndItsSettings() abort
  for name in ['song.wlks', 'canon.wlks']
    execute 'edit!' fnameescape(tempname() .. '/' .. name)
    call assert_equal('wavelarkscore', &filetype, name)
    call assert_equal('; %s', &l:commentstring, name .. ': commentstring')
    call assert_true(&l:expandtab, name .. ': expandtab, since a tab in a part is invalid')
    call assert_equal('wavelarkscore', get(b:, 'current_compiler', ''), name .. ': compiler')
  endfor
endfunction

" The examples are scores that work: not one character of them is invalid.
function s:TestExamplesShowNoInvalidCharacter() abort
  for name in ['canon.wlks', 'shuffle.wlks']
    execute 'edit!' fnameescape(s:root .. '/examples/' .. name)
    for lnum in range(1, line('$'))
      let paint = s:PaintOf(lnum)
      if paint =~# '[X?]'
        call add(v:errors, printf("%s:%d %s\n  %s", name, lnum, getline(lnum), paint))
      endif
    endfor
  endfor
endfunction

let s:counts = []
try
  call add(s:counts, s:TestCaseLinesShowTheirClasses('tokens.cases', 'wavelark') .. ' lines')
  call add(s:counts, s:TestCaseLinesShowTheirClasses('score.cases', 'wavelarkscore') .. ' score lines')
  call s:TestEachClassLinksToItsStandardGroup()
  call add(s:counts, s:TestSampleLinesShowTheirClasses('channel0.wlk', 'tokens.cases', 'wavelark', s:classes) .. ' sample lines')
  call add(s:counts, s:TestSampleLinesShowTheirClasses('score.wlks', 'score.cases', 'wavelarkscore', s:all_classes) .. ' score sample lines')
  call s:TestChannelFilesGetTheFiletypeAndItsSettings()
  call s:TestScoresGetTheirFiletypeAndItsSettings()
  call s:TestExamplesShowNoInvalidCharacter()
catch
  call add(v:errors, 'exception: ' .. v:exception .. ' at ' .. v:throwpoint)
endtry

if empty(v:errors)
  call writefile(['vim syntax: all classes as expected in ' .. join(s:counts, ' and ')], '/dev/stdout')
  qall!
endif
call writefile(v:errors + [len(v:errors) .. ' mismatches'], '/dev/stdout')
cquit!
