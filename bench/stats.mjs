// Figures shared by the benchmark scripts: the median of a sample and a timed loop around it.

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// Median of `runs` timed calls of fn, each after an untimed call of prepare; the first `warmup`
// rounds only warm the engine up.
export function timeMedian(runs, fn, prepare = () => {}, warmup = Math.min(20, runs)) {
  for (let i = 0; i < warmup; i++) {
    prepare();
    fn();
  }
  const times = [];
  for (let i = 0; i < runs; i++) {
    prepare();
    const t0 = performance.now();
    fn();
    times.push(performance.now() - t0);
  }
  return median(times);
}

/**
 * What this machine charges for memory touched for the first time, which a process pays for each page it
 * is given: the first write to 16 MiB just allocated against a second write (ms), and per 4 KiB page (us).
 */
export function firstTouchCost() {
  const size = 16 << 20;
  const memory = Buffer.allocUnsafeSlow(size);
  const t0 = performance.now();
  memory.fill(1);
  const t1 = performance.now();
  memory.fill(2);
  const t2 = performance.now();
  return { firstMs: t1 - t0, againMs: t2 - t1, pageUs: ((t1 - t0) * 1000) / (size / 4096) };
}
