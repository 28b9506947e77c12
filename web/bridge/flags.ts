// Page-wide facts fixed once when the page's script loads.

/** The page is the presentation window's page (its address carries `present`, whatever its value). */
export const isPresentationView: boolean =
  typeof location !== 'undefined' && new URLSearchParams(location.search).has('present');

/** The page runs without the desktop bridge. The bridge is installed before any other module runs. */
export const isWebBuild: boolean =
  typeof window === 'undefined' || !(window as unknown as { electronAPI?: unknown }).electronAPI;
