// One channel's text: a plain textarea over a painted copy of the same text,
// with line numbers. The textarea keeps the keyboard, the selection and
// undo; the copy beneath shows the token classes, the error and the note
// sounding now.
//
// A textarea turns carriage returns into line ends, so they are shown as
// U+240D (␍) and turned back when read: the channel keeps its exact bytes.
import { paintLine, CLASS_OF_PAINT, eventAt } from './highlight.js';

const CR_SHOWN = '\u240d';

function escapeHtml(text) {
  return text.replace(/[&<>]/g, (ch) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' })[ch])
    .replace(/\r/g, CR_SHOWN);
}

export class ChannelEditor {
  constructor(textarea, paint, gutter, onInput) {
    this.textarea = textarea;
    this.paint = paint;
    this.gutter = gutter;
    this.error = null;
    this.now = null;
    this.latin1 = false;
    this.lineCount = 0;
    textarea.addEventListener('input', () => {
      this.render();
      onInput(this.text);
    });
    textarea.addEventListener('scroll', () => this.syncScroll());
  }

  get text() {
    return this.textarea.value.replaceAll(CR_SHOWN, '\r');
  }

  set text(value) {
    this.textarea.value = value.replaceAll('\r', CR_SHOWN);
    this.render();
  }

  // error: {line, character} counted from 0 as in the program's messages,
  // the character counted in bytes; null for none.
  setError(error) {
    this.error = error;
    this.render();
  }

  // The event a reading position points back to, or null.
  setNow(line, character) {
    const lines = this.text.split('\n');
    const now = line === null ? null : eventAt(lines, line, this.fromBytes(lines, line, character));
    const same = (a, b) => a === b || (a && b && a.line === b.line && a.start === b.start);
    if (same(now, this.now)) return;
    this.now = now;
    this.render();
    if (now) this.reveal(now.line);
  }

  // A character column counted in bytes of the channel's file, as a string
  // index into its line.
  fromBytes(lines, line, character) {
    const text = lines[line] ?? '';
    if (this.latin1 || !/[^\x00-\x7f]/.test(text)) return character;
    const encoder = new TextEncoder();
    let bytes = 0;
    for (let i = 0; i < text.length; i++) {
      if (bytes >= character) return i;
      const code = text.codePointAt(i);
      bytes += encoder.encode(String.fromCodePoint(code)).length;
      if (code > 0xffff) i++;
    }
    return text.length + (character - bytes);
  }

  reveal(line) {
    const height = this.textarea.scrollHeight / Math.max(1, this.lineCount);
    const top = line * height;
    const view = this.textarea;
    if (top < view.scrollTop || top + height > view.scrollTop + view.clientHeight) {
      view.scrollTop = Math.max(0, top - view.clientHeight / 3);
      this.syncScroll();
    }
  }

  syncScroll() {
    this.paint.style.transform =
      `translate(${-this.textarea.scrollLeft}px, ${-this.textarea.scrollTop}px)`;
    this.gutter.style.transform = `translateY(${-this.textarea.scrollTop}px)`;
  }

  render() {
    const lines = this.text.split('\n');
    const error = this.error;
    const errorAt = error ? this.fromBytes(lines, error.line, error.character) : -1;
    const html = lines.map((line, l) => {
      const paint = paintLine(line);
      const marks = new Array(line.length + 1).fill('');
      if (this.now && this.now.line === l) {
        for (let i = this.now.start; i < this.now.end; i++) marks[i] += ' now';
      }
      if (error && error.line === l) marks[Math.min(errorAt, line.length)] += ' error';
      let out = '';
      let i = 0;
      while (i < line.length) {
        let j = i + 1;
        while (j < line.length && paint[j] === paint[i] && marks[j] === marks[i]) j++;
        const name = CLASS_OF_PAINT[paint[i]];
        const classes = (name ? `tok-${name}` : '') + marks[i];
        const text = escapeHtml(line.slice(i, j));
        out += classes.trim() ? `<span class="${classes.trim()}">${text}</span>` : text;
        i = j;
      }
      // An error at the line end (a command cut short) marks the end.
      if (marks[line.length].includes('error')) out += '<span class="error end"> </span>';
      return out;
    });
    this.paint.innerHTML = html.join('\n') + '\n';
    if (lines.length !== this.lineCount) {
      this.lineCount = lines.length;
      this.gutter.textContent = lines.map((_, l) => l + 1).join('\n');
    }
    this.syncScroll();
  }
}
