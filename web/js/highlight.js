// The token classes of channel notation (editors/tokens.json), read the way
// wavelark reads a line: command by command, each from its letter, case
// ignored. paintLine gives one paint letter per character, the letters of
// tokens.json and tests/editors/tokens.cases: C comment, N note, W raw-period
// note, R rest, L length, S setting, V value, P separator, X invalid, and
// "." for a blank that belongs to nothing.

export const CLASS_OF_PAINT = {
  C: 'comment',
  N: 'note',
  W: 'raw-period-note',
  R: 'rest',
  L: 'length',
  S: 'setting',
  V: 'value',
  P: 'separator',
  X: 'invalid',
};

const isDigit = (ch) => ch >= '0' && ch <= '9';
// A command whose separator, point or bracket would stand at the line end:
// wavelark stops at the line end there, so the command itself is marked.
const CUT_SHORT = /^(?:[nNsS]-?[0-9]*|[iIpP]|[wW](?:\([0-9]*)?)$/;

export function paintLine(line) {
  const paint = new Array(line.length).fill('.');
  const digits = (from, letter) => {
    let i = from;
    while (i < line.length && isDigit(line[i])) paint[i++] = letter;
    return i;
  };
  let i = 0;
  while (i < line.length) {
    const ch = line[i];
    if (ch === ' ') {
      i++;
      continue;
    }
    if (ch === ';') {
      paint.fill('C', i);
      break;
    }
    if ('nNsSiIpPwW'.includes(ch) && CUT_SHORT.test(line.slice(i))) {
      paint.fill('X', i);
      break;
    }
    const lower = ch.toLowerCase();
    if (lower >= 'a' && lower <= 'g') {
      paint[i++] = 'N';
      while (line[i] === '#' || line[i] === '-') paint[i++] = 'N';
      i = digits(i, 'L');
    } else if (lower === 'w') {
      paint[i++] = 'W';
      if (line[i] === '(') {
        paint[i++] = 'W';
        i = digits(i, 'W');
        if (line[i] === ')') {
          paint[i++] = 'W';
          i = digits(i, 'L');
        } else {
          paint[i++] = 'X';
        }
      } else {
        paint[i++] = 'X';
      }
    } else if (lower === 'r') {
      paint[i++] = 'R';
      i = digits(i, 'L');
    } else if (lower === 'n' || lower === 's') {
      paint[i++] = 'S';
      if (line[i] === '-') paint[i++] = 'P';
      i = digits(i, 'V');
      if (line[i] === '/' || line[i] === '~') {
        paint[i++] = 'P';
        i = digits(i, 'V');
      } else {
        paint[i++] = 'X';
      }
    } else if (lower === 'i' || lower === 'p') {
      paint[i++] = 'S';
      if (line[i] === '.') {
        paint[i++] = 'V';
        i = digits(i, 'V');
      } else {
        paint[i++] = 'X';
      }
    } else if ('lov*'.includes(lower)) {
      paint[i++] = 'S';
      i = digits(i, 'V');
    } else {
      // A character outside the first 128 is one the editors mark whole,
      // whatever its length in UTF-16.
      paint[i++] = 'X';
    }
  }
  return paint.join('');
}

const EVENT_PAINT = new Set(['N', 'W', 'R', 'L']);

// The note, raw-period note or rest that a channel's reading position
// (line, character: just past the command that started the current event)
// points back to: {line, start, end} in that text's lines, or null.
export function eventAt(lines, line, character) {
  for (let l = Math.min(line, lines.length - 1); l >= 0; l--) {
    const paint = paintLine(lines[l]);
    let i = (l === line ? Math.min(character, paint.length) : paint.length) - 1;
    while (i >= 0 && !EVENT_PAINT.has(paint[i])) i--;
    if (i < 0) continue;
    const text = lines[l];
    const end = i + 1;
    while (i > 0 && paint[i] === 'L') i--;
    if (paint[i] === 'N') {
      while (i > 0 && (text[i] === '#' || text[i] === '-')) i--;
    } else if (paint[i] === 'W') {
      while (i > 0 && text[i] !== 'w' && text[i] !== 'W') i--;
    }
    return { line: l, start: i, end };
  }
  return null;
}
