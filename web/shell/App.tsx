// The root component: chooses between the presentation page, the web build's sign-in gate and the main
// view, and starts the page's long-lived services once, in order.
import { useEffect, useLayoutEffect } from 'react';
import { useStore } from 'zustand';
import { authStore } from '../account/authStore';
import { AuthModal } from '../account/AuthModal';
import { CommentsPanel } from '../account/CommentsPanel';
import { viewStore } from '../canvas/viewStore';
import { MindMapCanvas } from '../canvas/MindMapCanvas';
import { DrawGuard, faultText } from '../canvas/DrawGuard';
import { ContextMenu } from '../canvas/ContextMenu';
import { Minimap } from '../canvas/Minimap';
import { SearchOverlay } from '../canvas/SearchOverlay';
import { documentStore } from '../app/documentStore';
// Sign-in and the open project, wired once for the page.
import '../app/accountLink';
import { ProjectBrowser } from '../files/ProjectBrowser';
import { startFormulaPass } from '../formulas/formulaStore';
import { NotificationStack } from '../scripts/NotificationStack';
import { startProjectActions } from '../scripts/actionOperations';
import { SettingsPanel } from '../theme/SettingsPanel';
import { themeStore } from '../theme/themeStore';
import { hasPresentationWindow } from '../presentation/presentationMode';
import { PresentationOverlay, PresentationView } from '../presentation/PresentationView';
import { isPresentationView, isWebBuild } from '../bridge/flags';
import { Toolbar } from './Toolbar';
import { MindfulInput } from '../mindful/MindfulInput';
import { QuestionPanel } from '../mindful/QuestionPanel';
import { BrainstormPanel } from '../mindful/BrainstormPanel';
import { startEmotionSync, startLexiconSync, stopEmotionSync, stopLexiconSync } from '../mindful/lexiconSync';
import { UpdateNotice } from './UpdateNotice';
import { PropertiesSidebar } from './PropertiesSidebar';
import { PanelGuard } from './PanelGuard';
import './shell.css';

/** Runs the start-up steps of the editor page; returns what stops them. */
function startServices(): () => void {
  const stopOnline = viewStore.getState().initOnlineListener();
  themeStore.getState().initialize();
  // Interval timers and load actions follow every project that opens (never on the presentation page).
  const stopActions = startProjectActions(documentStore);
  // Ended before the sign-in state settled: the lexicon polls must not start after their stop.
  let stopped = false;
  void (async () => {
    // The sign-in state always settles (never throws); the restore and the refreshes wait for it.
    try {
      await authStore.getState().initialize();
    } catch {
      // Nothing to report: the sign-in state has settled as signed out.
    }
    void documentStore.getState().initializeProject();
    if (stopped) return;
    startLexiconSync();
    startEmotionSync();
  })();
  return () => {
    stopped = true;
    stopOnline();
    stopActions();
    stopLexiconSync();
    stopEmotionSync();
  };
}

function RelationshipBanner() {
  const mode = useStore(viewStore, (s) => s.relationshipMode);
  const cancel = useStore(viewStore, (s) => s.cancelRelationshipMode);
  if (!mode) return null;
  return (
    <div className="relationship-banner">
      <span>Click a target node to create a relationship</span>
      <button className="relationship-banner-cancel" onClick={cancel}>x</button>
    </div>
  );
}

function ModeBottomPanel() {
  const appMode = useStore(viewStore, (s) => s.appMode);
  if (appMode === 'mindful') {
    return (
      <div className="mindful-bottom-panel">
        <PanelGuard><MindfulInput /></PanelGuard>
        <PanelGuard><QuestionPanel /></PanelGuard>
      </div>
    );
  }
  if (appMode === 'brainstorm') {
    return (
      <div className="mindful-bottom-panel">
        <PanelGuard><BrainstormPanel /></PanelGuard>
      </div>
    );
  }
  return null;
}

/** The canvas, whose drawing faults stay inside it: the next tree or project draws it again. */
function GuardedCanvas() {
  const root = useStore(documentStore, (s) => s.root);
  return (
    <DrawGuard resetKey={root} fallback={(error) => (
      <div className="canvas-draw-error" role="alert">{`The map cannot be drawn: ${faultText(error)}`}</div>
    )}>
      <MindMapCanvas />
    </DrawGuard>
  );
}

function MainView() {
  const showProjectBrowser = useStore(viewStore, (s) => s.showProjectBrowser);
  const showProperties = useStore(viewStore, (s) => s.showProperties);
  const showComments = useStore(viewStore, (s) => s.showComments);
  const showMiniMap = useStore(viewStore, (s) => s.showMiniMap);
  const showSearch = useStore(viewStore, (s) => s.showSearch);
  return (
    <div className="app">
      <PanelGuard><Toolbar /></PanelGuard>
      <div className="app-body">
        {showProjectBrowser && <PanelGuard><ProjectBrowser /></PanelGuard>}
        <div className="canvas-area">
          <GuardedCanvas />
          <ModeBottomPanel />
        </div>
        {showProperties && <PanelGuard><PropertiesSidebar /></PanelGuard>}
        {showComments && <PanelGuard><CommentsPanel /></PanelGuard>}
        {showMiniMap && <Minimap />}
        {showSearch && <SearchOverlay />}
        <RelationshipBanner />
      </div>
      <PanelGuard><NotificationStack /></PanelGuard>
      <ContextMenu />
      <PanelGuard><SettingsPanel /></PanelGuard>
      <AuthModal />
      {!isWebBuild && <UpdateNotice />}
    </div>
  );
}

export function App() {
  const isLoading = useStore(authStore, (s) => s.isLoading);
  const isAuthenticated = useStore(authStore, (s) => s.isAuthenticated);
  const openAuthModal = useStore(authStore, (s) => s.openAuthModal);
  const presentationMode = useStore(viewStore, (s) => s.presentationMode);

  // Before the first paint, so a stored theme never shows the default one first.
  useLayoutEffect(() => {
    // Every page that holds the document runs the formula pass, the presentation page too.
    const stopFormulas = startFormulaPass(documentStore);
    const stopServices = isPresentationView ? undefined : startServices();
    return () => {
      stopServices?.();
      stopFormulas();
    };
  }, []);

  // The web build's gate: a settled sign-in state without a user opens the sign-in dialog by itself.
  useEffect(() => {
    if (isWebBuild && !isPresentationView && !isLoading && !isAuthenticated) openAuthModal('login');
  }, [isLoading, isAuthenticated, openAuthModal]);

  if (isPresentationView) return <PresentationView />;
  if (isWebBuild && isLoading) return <div className="web-auth-gate-loading">Loading...</div>;
  if (isWebBuild && !isAuthenticated) return <div className="app"><AuthModal /></div>;
  if (presentationMode && !hasPresentationWindow()) return <PresentationOverlay />;
  return <MainView />;
}
