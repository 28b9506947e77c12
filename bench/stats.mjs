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
