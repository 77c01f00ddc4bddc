" Vim syntax file
" Language:	wavelark channel notation (channel0.wlk, channel1.wlk, ...)
"
" A channel file is read one command at a time: a command letter, then its
" accidentals, numbers and separators with no blank inside. The items below
" follow that reading: a letter starts a chain of contained items, and a
" character where the chain needs "(", ")", "/", "~" or "." is invalid,
" because wavelark stops there. The token classes match the VS Code grammar
" (editors/tokens.json).

if exists('b:current_syntax')
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

" Both cases are spelt out in every pattern, so case never depends on
" 'ignorecase'.
syn case match

" Lowest priority first: when several items match at one character, the one
" defined last wins. Anything that no command claims is invalid: only blanks
" and line ends separate commands, so a tab or a carriage return is too.
syn match wavelarkInvalid /[^ ]/
" A command whose next character would be a bracket, separator or point but
" is not one.
syn match wavelarkMissing /./ contained

" Notes: letter, accidentals, length.
syn match wavelarkNote /[a-gA-G][#-]*/ nextgroup=wavelarkLength
syn match wavelarkLength /\d\+/ contained

" Raw-period notes: w(period)length.
syn match wavelarkRawNote /[wW]/ nextgroup=wavelarkRawPeriod,wavelarkMissing
syn match wavelarkRawPeriod /(\d*/ contained nextgroup=wavelarkRawClose,wavelarkMissing
syn match wavelarkRawClose /)/ contained nextgroup=wavelarkLength

" Rests.
syn match wavelarkRest /[rR]/ nextgroup=wavelarkLength

" Settings with one number: unit length, octave, volume, ring partner.
syn match wavelarkSetting /[lLoOvV*]/ nextgroup=wavelarkValue
syn match wavelarkValue /\d\+/ contained

" Envelope or tremolo, sweep or vibrato: [-]number, "/" or "~", number.
syn match wavelarkSetting /[nNsS]/ nextgroup=wavelarkSign,wavelarkRise,wavelarkPairSeparator,wavelarkMissing
syn match wavelarkSign /-/ contained nextgroup=wavelarkRise,wavelarkPairSeparator,wavelarkMissing
syn match wavelarkRise /\d\+/ contained nextgroup=wavelarkPairSeparator,wavelarkMissing
syn match wavelarkPairSeparator +[/~]+ contained nextgroup=wavelarkValue

" Inflection and panning: a fraction that starts with its point.
syn match wavelarkSetting /[iIpP]/ nextgroup=wavelarkFraction,wavelarkMissing
syn match wavelarkFraction /\.\d*/ contained

" A command cut short by the line end: wavelark stops at the line end, which
" shows nothing, so the command itself is marked.
syn match wavelarkCutShort /\%([nNsS]-\=\d*\|[iIpP]\|[wW]\%((\d*\)\=\)$/

" Comments run from ";" to the line end.
syn match wavelarkComment /;.*/ contains=@Spell

hi def link wavelarkComment Comment
hi def link wavelarkNote Identifier
hi def link wavelarkRawNote Function
hi def link wavelarkRawPeriod wavelarkRawNote
hi def link wavelarkRawClose wavelarkRawNote
hi def link wavelarkRest Type
hi def link wavelarkLength Number
hi def link wavelarkSetting Statement
hi def link wavelarkValue Number
hi def link wavelarkRise wavelarkValue
hi def link wavelarkFraction wavelarkValue
hi def link wavelarkSeparator Delimiter
hi def link wavelarkSign wavelarkSeparator
hi def link wavelarkPairSeparator wavelarkSeparator
hi def link wavelarkInvalid Error
hi def link wavelarkMissing wavelarkInvalid
hi def link wavelarkCutShort wavelarkInvalid

let b:current_syntax = 'wavelark'

let &cpo = s:cpo_save
unlet s:cpo_save
