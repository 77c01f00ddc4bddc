// The picture of a rendered tune: one lane per channel with its level over
// time (the peak of its stem in each stretch of frames), then the mixed
// waveform (lowest and highest value of either side per stretch) with the
// stretches where the mix wrapped marked, and the play cursor.
import { SAMPLE_RATE } from './library.js';

const LANE = 34;
const MIX = 72;
const GAP = 6;
const COLORS = ['#3b82c4', '#c46a2f', '#3f9b5a', '#9b4fb0'];
const WRAP = '#d11f3a';

// A lane's name on a light box, readable over the lane.
function label(g, text, top) {
  g.font = '11px system-ui, sans-serif';
  g.fillStyle = 'rgba(255, 255, 255, 0.85)';
  g.fillRect(2, top + 2, g.measureText(text).width + 6, 14);
  g.fillStyle = '#222';
  g.fillText(text, 5, top + 13);
}

export class TunePicture {
  constructor(canvas, label) {
    this.canvas = canvas;
    this.label = label;
    this.data = null;
    this.cursor = null;
    this.base = document.createElement('canvas');
    new ResizeObserver(() => this.draw()).observe(canvas);
  }

  // picture: what the worker rendered; null to clear.
  show(picture, frames, width, names) {
    this.data = picture ? { picture, frames, width, names } : null;
    this.draw();
  }

  setCursor(frame) {
    this.cursor = frame;
    this.paintCursor();
  }

  draw() {
    const canvas = this.canvas;
    const ratio = window.devicePixelRatio || 1;
    const cssWidth = canvas.clientWidth || 600;
    const lanes = this.data ? this.data.picture.levels.length : 0;
    const cssHeight = lanes * (LANE + GAP) + MIX + 2;
    canvas.style.height = `${cssHeight}px`;
    this.base.width = canvas.width = Math.round(cssWidth * ratio);
    this.base.height = canvas.height = Math.round(cssHeight * ratio);
    const g = this.base.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.clearRect(0, 0, cssWidth, cssHeight);
    if (!this.data) {
      this.label.textContent = 'Press Play to see the tune.';
      this.paintCursor();
      return;
    }
    const { picture, frames, width, names } = this.data;
    const count = picture.mixLow.length;
    // One column per pixel at most, each over the stretches it covers.
    const columns = Math.max(1, Math.min(count, Math.round(cssWidth)));
    const barWidth = cssWidth / columns;
    const first = (k) => Math.floor((k * count) / columns);
    const x = (k) => k * barWidth;

    // Levels share one scale, so that lanes compare.
    let loudest = 1;
    for (const level of picture.levels) for (const v of level) if (v > loudest) loudest = v;
    picture.levels.forEach((level, c) => {
      const top = c * (LANE + GAP);
      g.fillStyle = '#f1f3f6';
      g.fillRect(0, top, cssWidth, LANE);
      g.fillStyle = COLORS[c % COLORS.length];
      for (let k = 0; k < columns; k++) {
        let peak = 0;
        for (let s = first(k); s < first(k + 1); s++) if (level[s] > peak) peak = level[s];
        const h = (peak / loudest) * (LANE - 2);
        if (h > 0) g.fillRect(x(k), top + LANE - 1 - h, barWidth + 0.5, h);
      }
      label(g, names[c], top);
    });

    const top = lanes * (LANE + GAP);
    const low = width === 16 ? -32768 : 0;
    const high = width === 16 ? 32767 : 255;
    const y = (v) => top + MIX - 1 - ((v - low) / (high - low)) * (MIX - 2);
    g.fillStyle = '#f1f3f6';
    g.fillRect(0, top, cssWidth, MIX);
    g.strokeStyle = '#c8ccd2';
    g.beginPath();
    g.moveTo(0, y(width === 16 ? 0 : 128) + 0.5);
    g.lineTo(cssWidth, y(width === 16 ? 0 : 128) + 0.5);
    g.stroke();
    let wrapStretches = 0;
    for (let s = 0; s < count; s++) if (picture.wraps[s] > 0) wrapStretches++;
    for (let k = 0; k < columns; k++) {
      let lowest = Infinity;
      let highest = -Infinity;
      let wraps = 0;
      for (let s = first(k); s < first(k + 1); s++) {
        if (picture.mixLow[s] < lowest) lowest = picture.mixLow[s];
        if (picture.mixHigh[s] > highest) highest = picture.mixHigh[s];
        wraps += picture.wraps[s];
      }
      if (lowest <= highest) {
        g.fillStyle = '#2b3440';
        const y0 = y(highest);
        g.fillRect(x(k), y0, barWidth + 0.5, Math.max(1, y(lowest) - y0));
      }
      if (wraps > 0) {
        g.fillStyle = WRAP;
        g.fillRect(x(k), top, Math.max(2, barWidth), 6);
        g.fillRect(x(k), top + MIX - 6, Math.max(2, barWidth), 6);
      }
    }
    label(g, 'mix', top);
    const seconds = (frames / SAMPLE_RATE).toFixed(2);
    this.label.textContent = picture.wrapped > 0
      ? `${seconds} s; the mix wraps at ${picture.wrapped} values in ${wrapStretches} places (marked red): lower the gain or the volumes.`
      : `${seconds} s; the mix never wraps.`;
    this.paintCursor();
  }

  paintCursor() {
    const g = this.canvas.getContext('2d');
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.clearRect(0, 0, this.canvas.width, this.canvas.height);
    g.drawImage(this.base, 0, 0);
    if (this.cursor === null || !this.data) return;
    const xPos = Math.round((this.cursor / Math.max(1, this.data.frames)) * this.canvas.width);
    g.fillStyle = '#e0a000';
    g.fillRect(xPos, 0, Math.max(2, window.devicePixelRatio || 1), this.canvas.height);
  }
}
