" Vim syntax file
" Language:	wavelark scores (*.wlks): directives, parts and phrases in beats
"
" A part or a phrase is channel notation with the score's own characters
" added, so the channel syntax is loaded first and the score's items are
" defined after it, which gives them precedence where both match. Keep the
" classes in step with the VS Code grammar (editors/tokens.json).

if exists('b:current_syntax')
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

runtime! syntax/wavelark.vim
unlet! b:current_syntax

syn case match

" The score's characters inside a part or a phrase.
syn match wavelarkscoreBar /|/
syn match wavelarkscoreStep /[<>]/
syn match wavelarkscoreRepeat /\[/
syn match wavelarkscoreRepeat /\]/ nextgroup=wavelarkValue
syn match wavelarkscoreTie /\^/ nextgroup=wavelarkLength
syn match wavelarkscorePhrase /\$[A-Za-z0-9_]\+/
" l/N: a unit in note values; the value must follow the slash.
syn match wavelarkSetting +[lL]\ze/+ nextgroup=wavelarkscoreSlash
syn match wavelarkscoreSlash +/+ contained nextgroup=wavelarkValue,wavelarkMissing
" tBPM: a decimal with at most three digits after the point.
syn match wavelarkSetting /[tT]/ nextgroup=wavelarkscoreTempo,wavelarkMissing
syn match wavelarkscoreTempo /\d\+\%(\.\d\{1,3}\)\=/ contained
syn match wavelarkCutShort +\%([lL]/\|[tT]\)$+

" Directives: lines that begin with "#". A name that is none of the five is
" invalid; so is anything but blanks and a comment after the fields of a
" settings line.
let s:name_end = '\%([A-Za-z0-9_]\)\@!'
syn match wavelarkscoreUnknown /^#[A-Za-z0-9_]*/
" Where a field is missing or wrong: defined before the fields, so that a
" field wins where it matches (among a nextgroup's items, too, the one
" defined last wins). The rest is transparent: its blanks belong to nothing.
syn match wavelarkscoreRest /\S.*/ contained transparent contains=wavelarkComment,wavelarkscoreJunk
syn match wavelarkscoreJunk /[^ \t\r;]/ contained
syn match wavelarkscoreBadField /[^ \t\r;]\+/ contained
execute 'syn match wavelarkscoreDirective /^#title' . s:name_end . '/ nextgroup=wavelarkscoreTitle skipwhite'
syn match wavelarkscoreTitle /\S.*/ contained
execute 'syn match wavelarkscoreDirective /^#tempo' . s:name_end . '/ nextgroup=wavelarkscoreTempoField,wavelarkscoreRest skipwhite'
syn match wavelarkscoreTempoField /\d\+\%(\.\d\{1,3}\)\=\%([ \t;\r]\|$\)\@=/ contained nextgroup=wavelarkscoreRest skipwhite
execute 'syn match wavelarkscoreDirective /^#meter' . s:name_end . '/ nextgroup=wavelarkscoreBeats,wavelarkscoreRest skipwhite'
syn match wavelarkscoreBeats +\d\+\ze/\d\+\%([ \t;\r]\|$\)+ contained nextgroup=wavelarkscoreMeterSlash
syn match wavelarkscoreMeterSlash +/+ contained nextgroup=wavelarkscoreBeatValue
syn match wavelarkscoreBeatValue /\d\+/ contained nextgroup=wavelarkscoreRest skipwhite
" #channel C WAVE and #phrase NAME: the part's or the phrase's text may
" follow on the same line.
execute 'syn match wavelarkscoreDirective /^#channel' . s:name_end . '/ nextgroup=wavelarkscoreChannel,wavelarkscoreBadField skipwhite'
syn match wavelarkscoreChannel /\d\+\%([ \t;\r]\|$\)\@=/ contained nextgroup=wavelarkscoreWave,wavelarkscoreBadField skipwhite
syn match wavelarkscoreWave /\%(square\|tri\|noise\|sine\|ptri\|[-+]\=\d\+\)\%([ \t;\r]\|$\)\@=/ contained
execute 'syn match wavelarkscoreDirective /^#phrase' . s:name_end . '/ nextgroup=wavelarkscorePhraseName skipwhite'
syn match wavelarkscorePhraseName /[A-Za-z0-9_]\+/ contained

hi def link wavelarkscoreDirective PreProc
hi def link wavelarkscoreTitle String
hi def link wavelarkscoreWave Constant
hi def link wavelarkscorePhrase Label
hi def link wavelarkscorePhraseName wavelarkscorePhrase
hi def link wavelarkscoreRepeat Repeat
hi def link wavelarkscoreTie Operator
hi def link wavelarkscoreBar Special
hi def link wavelarkscoreStep SpecialChar
hi def link wavelarkscoreSlash wavelarkSeparator
hi def link wavelarkscoreMeterSlash wavelarkSeparator
hi def link wavelarkscoreTempo wavelarkValue
hi def link wavelarkscoreTempoField wavelarkValue
hi def link wavelarkscoreBeats wavelarkValue
hi def link wavelarkscoreBeatValue wavelarkValue
hi def link wavelarkscoreChannel wavelarkValue
hi def link wavelarkscoreUnknown wavelarkInvalid
hi def link wavelarkscoreJunk wavelarkInvalid
hi def link wavelarkscoreBadField wavelarkInvalid

let b:current_syntax = 'wavelarkscore'

let &cpo = s:cpo_save
unlet s:cpo_save
