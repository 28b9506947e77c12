import { useCallback, useEffect, useRef, useState } from 'react';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { AccountMenu } from '../account/AccountMenu';
import { commentsStore } from '../account/commentsStore';
import { ShareDialog } from '../account/ShareDialog';
import { authStore } from '../account/authStore';
import { documentStore } from '../app/documentStore';
import { viewStore } from '../canvas/viewStore';
import { computeBounds } from '../canvas/layout';
import { subscribeCollabStatus } from '../collab/connection';
import { CloudSyncIndicator, CollaboratorStrip } from '../collab/CollabIndicators';
import {
  newBlankProject, openProjectFile, openShowcase, readProjectFileInput, saveProjectAs, saveProjectFile,
  fileInputRef, type ShowcaseKey,
} from '../files/projectFiles';
import { exportImage } from '../files/exportImage';
import { SettingsMenu } from '../theme/SettingsMenu';
import {
  CommentsIcon, ExportIcon, FitIcon, MenuIcon, NewIcon, OfflineIcon, OpenIcon, PresentIcon, ProjectsIcon, PropertiesIcon,
  RedoIcon, SaveIcon, SearchIcon, SettingsIcon, ShareIcon, UndoIcon, ZoomInIcon, ZoomOutIcon,
} from '../theme/icons';
import { CommentsBadge } from './CommentsBadge';
import { ModeSwitcher } from './ModeSwitcher';
import { NewMenu } from './NewMenu';
import { OverflowMenu } from './OverflowMenu';
import { installMouseFocusRelease } from './mouseFocus';
import { PanelGuard } from './PanelGuard';
import { globalShortcut } from './shortcuts';
import { createSyncErrorReporter } from './syncErrorToast';
import { showToast, toastStore } from '../theme/toast';
import { useOutsidePress } from '../theme/useOutsidePress';

/** Widest window that still uses the overflow menu instead of the full bar. */
export const narrowWidth = 768;

/** Fits the laid-out map into the visible canvas; does nothing while no canvas is mounted. */
export function fitMapToScreen(): void {
  const canvas = document.querySelector<HTMLElement>('.canvas-container');
  if (!canvas) return;
  const bounds = computeBounds(documentStore.getState().nodePositions);
  viewStore.getState().fitToScreen(bounds, canvas.clientWidth, canvas.clientHeight);
}

export function Toolbar() {
  const projectName = useStore(documentStore, (s) => s.projectName);
  const setProjectName = useStore(documentStore, (s) => s.setProjectName);
  const isDirty = useStore(documentStore, (s) => s.isDirty);
  const canUndo = useStore(documentStore, (s) => s.historyIndex >= 0);
  const canRedo = useStore(documentStore, (s) => s.historyIndex < s.history.length - 1);
  const undo = useStore(documentStore, (s) => s.undo);
  const redo = useStore(documentStore, (s) => s.redo);
  // Only what the bar shows: panning the canvas must not re-render the toolbar.
  const view = useStore(viewStore, useShallow((v) => ({
    zoom: v.zoom, showProjectBrowser: v.showProjectBrowser, showProperties: v.showProperties, showComments: v.showComments,
    toggleComments: v.toggleComments,
    showSettings: v.showSettings, presentationMode: v.presentationMode, isOnline: v.isOnline,
    zoomIn: v.zoomIn, zoomOut: v.zoomOut, resetView: v.resetView, toggleProjectBrowser: v.toggleProjectBrowser,
    toggleProperties: v.toggleProperties, toggleSearch: v.toggleSearch, toggleSettings: v.toggleSettings,
    togglePresentationMode: v.togglePresentationMode, openSettingsPanel: v.openSettingsPanel,
  })));
  const isAuthenticated = useStore(authStore, (s) => s.isAuthenticated);
  const openAuthModal = useStore(authStore, (s) => s.openAuthModal);
  const toast = useStore(toastStore, (s) => s.toast);

  const [newMenuOpen, setNewMenuOpen] = useState(false);
  const [mobileMenuOpen, setMobileMenuOpen] = useState(false);
  const [shareOpen, setShareOpen] = useState(false);
  const cloudProjectId = useStore(documentStore, (s) => s.cloudProjectId);
  const unresolved = useStore(commentsStore, (s) => s.comments.filter((c) => c.resolved !== true).length);

  const barRef = useRef<HTMLDivElement>(null);
  const newWrapperRef = useRef<HTMLDivElement>(null);
  const newMenuRef = useRef<HTMLDivElement>(null);
  const menuBtnRef = useRef<HTMLButtonElement>(null);
  const overflowRef = useRef<HTMLDivElement>(null);
  const settingsWrapperRef = useRef<HTMLDivElement>(null);
  const settingsBtnRef = useRef<HTMLButtonElement>(null);
  const settingsMenuRef = useRef<HTMLDivElement>(null);
  const shareWrapperRef = useRef<HTMLDivElement>(null);
  const shareDialogRef = useRef<HTMLDivElement>(null);

  const closeNewMenu = useCallback(() => setNewMenuOpen(false), []);
  const closeOverflow = useCallback(() => setMobileMenuOpen(false), []);
  useOutsidePress(newMenuOpen, [newWrapperRef, newMenuRef], closeNewMenu);
  useOutsidePress(mobileMenuOpen, [menuBtnRef, overflowRef], closeOverflow);
  useOutsidePress(view.showSettings, [settingsWrapperRef, settingsMenuRef], view.toggleSettings);
  const closeShare = useCallback(() => setShareOpen(false), []);
  useOutsidePress(shareOpen, [shareWrapperRef, shareDialogRef], closeShare);

  const onBlank = useCallback(() => { newBlankProject(); setNewMenuOpen(false); }, []);
  const onShowcase = useCallback((key: ShowcaseKey) => { openShowcase(key); setNewMenuOpen(false); }, []);

  // Widening the window past the narrow layout closes the overflow menu.
  useEffect(() => {
    if (!mobileMenuOpen) return;
    const onResize = () => { if (window.innerWidth > narrowWidth) setMobileMenuOpen(false); };
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, [mobileMenuOpen]);

  // Global keys, whatever element has the focus.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const action = globalShortcut(e);
      if (!action) return;
      e.preventDefault();
      const v = viewStore.getState();
      switch (action) {
        case 'save': void saveProjectFile(); break;
        case 'saveAs': void saveProjectAs(); break;
        case 'open': void openProjectFile(); break;
        case 'export': void exportImage(); break;
        case 'new': newBlankProject(); setNewMenuOpen(false); break;
        case 'present': v.togglePresentationMode(); break;
        case 'resetView': v.resetView(); break;
        case 'zoomIn': v.zoomIn(); break;
        case 'zoomOut': v.zoomOut(); break;
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  useEffect(() => installMouseFocusRelease(), []);

  // Ctrl+wheel over the bar must not zoom the web view's page.
  useEffect(() => {
    const bar = barRef.current;
    if (!bar) return;
    const onWheel = (e: WheelEvent) => { if (e.ctrlKey) e.preventDefault(); };
    bar.addEventListener('wheel', onWheel, { passive: false });
    return () => bar.removeEventListener('wheel', onWheel);
  }, []);

  // Collaboration errors arrive as toasts while the toolbar is mounted.
  useEffect(() => {
    const report = createSyncErrorReporter((m) => showToast(m));
    return subscribeCollabStatus(report);
  }, []);

  // The toast belongs to the mounted toolbar.
  useEffect(() => () => toastStore.setState({ toast: null }), []);

  return (
    <>
      <div className="toolbar" ref={barRef}>
        <button ref={menuBtnRef} className="mobile-menu-btn toolbar-btn" title="Menu"
          onClick={() => setMobileMenuOpen((o) => !o)}>
          <MenuIcon open={mobileMenuOpen} />
        </button>

        <div className="toolbar-section toolbar-section-left">
          <div className="toolbar-group">
            <div className="new-menu-wrapper" ref={newWrapperRef}>
              <button className={'toolbar-btn' + (newMenuOpen ? ' active' : '')} title="New (Ctrl+N)"
                onClick={() => setNewMenuOpen((o) => !o)}><NewIcon /></button>
            </div>
            <button className="toolbar-btn" title="Open (Ctrl+O)" onClick={() => void openProjectFile()}><OpenIcon /></button>
            <button className="toolbar-btn" title="Save (Ctrl+S)" onClick={() => void saveProjectFile()}><SaveIcon /></button>
            <button className="toolbar-btn" title="Export (Ctrl+E)" onClick={() => void exportImage()}><ExportIcon /></button>
          </div>
          <div className="toolbar-divider" />
          <div className="toolbar-group">
            <button className="toolbar-btn" title="Undo (Ctrl+Z)" disabled={!canUndo} onClick={undo}><UndoIcon /></button>
            <button className="toolbar-btn" title="Redo (Ctrl+Y)" disabled={!canRedo} onClick={redo}><RedoIcon /></button>
          </div>
        </div>

        <div className="toolbar-center">
          <ModeSwitcher />
          <div className="toolbar-project-group">
            <button className={'toolbar-btn toolbar-project-btn' + (view.showProjectBrowser ? ' active' : '')}
              title="Projects" onClick={view.toggleProjectBrowser}><ProjectsIcon /></button>
            <input className="project-name-input" value={projectName} spellCheck={false}
              onChange={(e) => setProjectName(e.target.value)}
              onKeyDown={(e) => { if (e.key === 'Enter') e.currentTarget.blur(); }} />
            {isDirty && <span className="toolbar-dirty-dot" title="Unsaved changes" />}
            {view.isOnline
              ? <CloudSyncIndicator />
              : <span className="offline-indicator" title="You're offline — some features are unavailable"><OfflineIcon /></span>}
          </div>
          {view.isOnline && (
            <div className="toolbar-group toolbar-collab-group">
              <CollaboratorStrip />
              {cloudProjectId && (
                <button className={'toolbar-btn toolbar-comments-btn' + (view.showComments ? ' active' : '')} title="Comments"
                  onClick={view.toggleComments}>
                  <CommentsIcon />
                  <CommentsBadge count={unresolved} />
                </button>
              )}
              <div className="share-wrapper" ref={shareWrapperRef}>
                <button className={'toolbar-btn share-btn' + (shareOpen ? ' active' : '')} title="Share"
                  onClick={() => setShareOpen((o) => !o)}><ShareIcon /></button>
              </div>
            </div>
          )}
        </div>

        <div className="toolbar-section toolbar-section-right">
          <div className="toolbar-group toolbar-right-view">
            <button className="toolbar-btn" title="Zoom Out (Ctrl+-)" data-action="zoom-out" onClick={view.zoomOut}><ZoomOutIcon /></button>
            <span className="zoom-display" title="Reset Zoom" onClick={view.resetView}>{Math.round(view.zoom * 100)}%</span>
            <button className="toolbar-btn" title="Zoom In (Ctrl+=)" data-action="zoom-in" onClick={view.zoomIn}><ZoomInIcon /></button>
            <button className="toolbar-btn" title="Fit to Screen" onClick={fitMapToScreen}><FitIcon /></button>
            <button className={'toolbar-btn' + (view.presentationMode ? ' active' : '')} data-action="present"
              title={view.presentationMode ? 'Stop Presenting (F5)' : 'Present (F5)'}
              onClick={view.togglePresentationMode}><PresentIcon /></button>
          </div>
          <div className="toolbar-divider" />
          <div className="toolbar-group toolbar-right-tools">
            <button className="toolbar-btn" title="Search (Ctrl+F)" onClick={view.toggleSearch}><SearchIcon /></button>
            <button className={'toolbar-btn' + (view.showProperties ? ' active' : '')} title="Properties"
              onClick={view.toggleProperties}><PropertiesIcon /></button>
            <div className="settings-wrapper" ref={settingsWrapperRef}>
              <button ref={settingsBtnRef} className={'toolbar-btn' + (view.showSettings ? ' active' : '')} title="Settings"
                onClick={view.toggleSettings}><SettingsIcon /></button>
              {view.showSettings && (
                <SettingsMenu ref={settingsMenuRef} anchor={settingsBtnRef.current} isAuthenticated={isAuthenticated}
                  isOnline={view.isOnline} openSettingsPanel={view.openSettingsPanel} toggleSettings={view.toggleSettings}
                  openAuthModal={openAuthModal} />
              )}
            </div>
          </div>
          <div className="toolbar-divider" />
          <div className="toolbar-group toolbar-right-account">
            <AccountMenu />
          </div>
        </div>
      </div>

      <input type="file" accept=".json" ref={(el) => { fileInputRef.current = el; }}
        style={{ display: 'none' }} onChange={(e) => void readProjectFileInput(e)} />
      {newMenuOpen && <NewMenu ref={newMenuRef} onBlank={onBlank} onShowcase={onShowcase} />}
      {mobileMenuOpen && (
        <OverflowMenu ref={overflowRef} actions={{
          close: closeOverflow,
          openNewMenu: () => setNewMenuOpen(true),
          open: () => void openProjectFile(),
          save: () => void saveProjectFile(),
          exportImage: () => void exportImage(),
          undo, redo, canUndo, canRedo,
          fitToScreen: fitMapToScreen,
          openShare: () => setShareOpen(true),
          unresolvedComments: unresolved,
        }} />
      )}
      {shareOpen && <PanelGuard><ShareDialog ref={shareDialogRef} onClose={closeShare} anchorRef={shareWrapperRef} /></PanelGuard>}
      {toast && <div className={'toast' + (toast.type ? ' ' + toast.type : '')}>{toast.msg}</div>}
    </>
  );
}
