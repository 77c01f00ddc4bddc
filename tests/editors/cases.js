'use strict';
// Reads tokens.cases (channel notation) and score.cases (scores), the tables
// of lines and the token class of each of their characters, shared by the
// Vim and the VS Code tests.
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');

// The classes of channel notation; with score true, those a score adds too.
function readClasses(score = false) {
  const tokens = JSON.parse(fs.readFileSync(path.join(root, 'editors', 'tokens.json'), 'utf8'));
  return score ? [...tokens.classes, ...tokens.scoreClasses] : tokens.classes;
}

// [{sample: line number in the sample or 0, text, paint}], with "\t" and
// "\r" decoded; the paint keeps one letter per decoded character.
function readCases(file = 'tokens.cases') {
  const lines = fs.readFileSync(path.join(__dirname, file), 'utf8').split('\n');
  const cases = [];
  let sample = 0;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (line.startsWith('sample ')) {
      sample = Number(line.slice(7));
    } else if (line.startsWith('line  ')) {
      const shown = Array.from(line.slice(6));
      const given = Array.from(lines[i + 1].slice(6));
      let text = '';
      let paint = '';
      for (let j = 0; j < shown.length; j++) {
        if (shown[j] === '\\' && (shown[j + 1] === 't' || shown[j + 1] === 'r')) {
          text += shown[j + 1] === 't' ? '\t' : '\r';
          paint += given[j];
          j++;
        } else {
          text += shown[j];
          paint += given[j];
        }
      }
      cases.push({ sample, text, paint });
      sample = 0;
      i++;
    }
  }
  return cases;
}

module.exports = { root, readClasses, readCases };
