// Operations the toolbar reaches that live with other features. Each feature sets its entry when its
// module is loaded; while an entry is null the toolbar shows its control disabled.
export const frameHooks: {
  /** The canvas export (PNG or SVG) behind "Export (Ctrl+E)". */
  exportImage: (() => void) | null;
} = { exportImage: null };
