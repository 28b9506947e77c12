import { forwardRef } from 'react';
import { createPortal } from 'react-dom';
import { useStore } from 'zustand';
import { viewStore } from '../canvas/viewStore';
import { documentStore } from '../app/documentStore';
import { CommentsBadge } from './CommentsBadge';
import {
  CommentsIcon, ExportIcon, FitIcon, NewIcon, OpenIcon, PresentIcon, ProjectsIcon, PropertiesIcon, RedoIcon, SaveIcon,
  SearchIcon, SettingsIcon, ShareIcon, UndoIcon,
} from '../theme/icons';

export interface OverflowActions {
  close(): void;
  openNewMenu(): void;
  open(): void;
  save(): void;
  exportImage(): void;
  undo(): void;
  redo(): void;
  canUndo: boolean;
  canRedo: boolean;
  fitToScreen(): void;
  /** Opens the sharing dialog. */
  openShare(): void;
  unresolvedComments: number;
}

/** The narrow window's menu: most of the bar's controls, in sections, rendered into the document body. */
export const OverflowMenu = forwardRef<HTMLDivElement, { actions: OverflowActions }>(function OverflowMenu({ actions: a }, ref) {
  const view = useStore(viewStore);
  const cloudProjectId = useStore(documentStore, (s) => s.cloudProjectId);
  const then = (run: () => void) => () => { run(); a.close(); };
  const first = (run: () => void) => () => { a.close(); run(); };
  const item = (label: string, icon: JSX.Element, onClick: () => void,
    opts: { active?: boolean; disabled?: boolean; badge?: JSX.Element } = {}) => (
    <button className={'mobile-menu-item' + (opts.active ? ' active' : '')} disabled={opts.disabled} onClick={onClick}>
      {icon}<span>{label}</span>{opts.badge}
    </button>
  );
  return createPortal(
    <div className="mobile-overflow-menu" ref={ref}>
      <div className="mobile-menu-section">
        <div className="mobile-menu-section-title">File</div>
        {item('New', <NewIcon />, () => { a.close(); a.openNewMenu(); })}
        {item('Open', <OpenIcon />, first(a.open))}
        {item('Save', <SaveIcon />, first(a.save))}
        {item('Export', <ExportIcon />, first(a.exportImage))}
      </div>
      <div className="mobile-menu-section">
        <div className="mobile-menu-section-title">Edit</div>
        {item('Undo', <UndoIcon />, then(a.undo), { disabled: !a.canUndo })}
        {item('Redo', <RedoIcon />, then(a.redo), { disabled: !a.canRedo })}
      </div>
      <div className="mobile-menu-section">
        <div className="mobile-menu-section-title">View</div>
        <div className="mobile-menu-zoom-row">
          <button title="Zoom Out" onClick={view.zoomOut}>{'\u2212'}</button>
          <span className="mobile-menu-zoom-value" title="Reset Zoom" onClick={view.resetView}>{Math.round(view.zoom * 100)}%</span>
          <button title="Zoom In" onClick={view.zoomIn}>+</button>
        </div>
        {item('Fit to Screen', <FitIcon />, then(a.fitToScreen))}
        {item(view.presentationMode ? 'Stop Presenting' : 'Presentation', <PresentIcon />, then(view.togglePresentationMode))}
        {item('Search', <SearchIcon />, then(view.toggleSearch))}
        {item('Properties', <PropertiesIcon />, then(view.toggleProperties), { active: view.showProperties })}
        {item('Projects', <ProjectsIcon />, then(view.toggleProjectBrowser), { active: view.showProjectBrowser })}
      </div>
      {view.isOnline && (
        <div className="mobile-menu-section">
          <div className="mobile-menu-section-title">Collaboration</div>
          {cloudProjectId && item('Comments', <CommentsIcon />, then(view.toggleComments),
            { badge: <CommentsBadge count={a.unresolvedComments} /> })}
          {item('Share', <ShareIcon />, then(a.openShare))}
        </div>
      )}
      <div className="mobile-menu-section">
        {item('Settings', <SettingsIcon />, then(view.toggleSettings))}
      </div>
    </div>,
    document.body,
  );
});
