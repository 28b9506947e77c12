// Buttons of the toolbar and of the menus pressed with the mouse hand the keyboard focus back to the
// page, so the next key reaches the map's key table instead of the button. A button pressed from the
// keyboard (reached with the Tab key) keeps the focus, so keyboard use of the bar goes on.

const barsAndMenus = '.toolbar, .new-menu, .settings-menu, .mobile-overflow-menu, .context-menu, .relationship-banner';

/** A click's button of the bar or a menu, when the mouse pressed it (keyboard presses have no click count). */
export function mousePressedBarButton(e: Pick<MouseEvent, 'detail' | 'target'>): HTMLElement | null {
  if (e.detail === 0) return null;
  const target = e.target as Element | null;
  const button = typeof target?.closest === 'function' ? target.closest<HTMLElement>('button') : null;
  return button && button.closest(barsAndMenus) ? button : null;
}

/** Installs the window listener; returns what removes it. */
export function installMouseFocusRelease(): () => void {
  // Capture: the focus is released before the button's own handler runs, which may move it on purpose.
  const onClick = (e: MouseEvent) => mousePressedBarButton(e)?.blur();
  window.addEventListener('click', onClick, true);
  return () => window.removeEventListener('click', onClick, true);
}
