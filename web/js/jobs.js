// Jobs in the renderer's worker (worker.js): checking, playing and
// downloading each run in a worker of their own, so that a new job of one
// kind ends the one before it without touching the others.
export class Job {
  constructor() {
    this.worker = null;
    this.id = 0;
    this.handlers = null;
  }

  // Runs a job; a job still running is dropped (its worker ended).
  run(message, handlers) {
    if (this.worker && this.handlers) this.cancel();
    if (!this.worker) {
      this.worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
      this.worker.onmessage = (event) => this.receive(event.data);
      this.worker.onerror = (event) => {
        const handlers = this.handlers;
        this.handlers = null;
        handlers?.failed({ message: `the renderer failed to start: ${event.message ?? 'unknown error'}` });
      };
    }
    this.id++;
    this.handlers = handlers;
    this.worker.postMessage({ ...message, id: this.id });
  }

  receive(data) {
    if (data.id !== this.id || !this.handlers) return;
    const handlers = this.handlers;
    if (data.kind === 'progress') {
      handlers.progress?.(data);
      return;
    }
    this.handlers = null;
    (data.kind === 'failed' ? handlers.failed : handlers.done)(data.kind === 'failed' ? data.error : data);
  }

  get busy() {
    return this.handlers !== null;
  }

  cancel() {
    if (this.worker) this.worker.terminate();
    this.worker = null;
    this.handlers = null;
  }
}
