// The cases of the -g rule, tests/gain_cases.tsv, as the program's tests
// read them: [{text, accepted, value, message}], value the exact float
// (Math.fround of the exact decimal) and message the program's refusal.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const table = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'gain_cases.tsv');

function unescape(field) {
  return field.replace(/\\(.)/g, (_, c) => (c === 't' ? '\t' : c === 'n' ? '\n' : c));
}

export function gainCases() {
  const cases = [];
  for (const line of fs.readFileSync(table, 'utf8').split('\n')) {
    if (line === '' || line.startsWith('#')) continue;
    const [field, verdict, rest] = line.split('\t');
    if (rest === undefined || (verdict !== 'yes' && verdict !== 'no')) {
      throw new Error(`tests/gain_cases.tsv: not a case: ${line}`);
    }
    const text = unescape(field);
    cases.push(verdict === 'yes'
      ? { text, accepted: true, value: Math.fround(Number(rest)), message: '' }
      : { text, accepted: false, value: null, message: `bad value for -g: '${text}' (${rest})` });
  }
  return cases;
}
