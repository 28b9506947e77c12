// The generated maps of the benchmarks: breadth first, five children per node, texts "Node i idea text".

/** Page script, true once the project restored at start has been drawn (the page's own user-timing marks). */
export const drawnCheck = `(() => {
  const read = performance.getEntriesByName('project-read')[0];
  return !!read && performance.getEntriesByName('project-drawn').some((m) => m.startTime > read.startTime);
})()`;

/** The project file of a generated map of n nodes. */
export function generatedProject(n) {
  const node = (i) => ({
    id: `n${i}`, text: `Node ${i} idea text`, type: 'text', imageUrl: '', size: null, children: [], collapsed: false,
    notes: '', markers: [], formulas: {}, vars: {}, actions: [],
    style: { backgroundColor: null, textColor: null, borderColor: null, shape: 'rounded-rect', fontSize: null },
  });
  const rootNode = node(0);
  const queue = [rootNode];
  for (let made = 1; made < n;) {
    const parent = queue.shift();
    for (let k = 0; k < 5 && made < n; k++, made++) {
      const child = node(made);
      parent.children.push(child);
      queue.push(child);
    }
  }
  return {
    projectName: `Generated ${n}`, root: rootNode, relationships: [], boundaries: [], manualPositions: {},
    anchorOverrides: {}, cloudSync: false, version: 1,
  };
}
