// A panel of the page whose drawing faults stay inside it: one line in its place, and the canvas, the
// toolbar and the other panels go on working. The panel draws again at the next change of what the page
// holds (any of its stores), since that is what a panel draws from.
import type { ReactNode } from 'react';
import { authStore } from '../account/authStore';
import { commentsStore } from '../account/commentsStore';
import { DrawGuard, faultText } from '../canvas/DrawGuard';
import { viewStore } from '../canvas/viewStore';
import { presenceStore } from '../collab/presenceStore';
import { documentStore } from '../document/store';
import { mindfulSessionStore } from '../mindful/sessionStore';
import { themeStore } from '../theme/themeStore';

const pageStores = [documentStore, viewStore, authStore, themeStore, commentsStore, presenceStore, mindfulSessionStore];

export function PanelGuard({ children }: { children: ReactNode }) {
  return (
    <DrawGuard retryOn={pageStores} fallback={(error) => (
      <div className="panel-fault" role="alert">{`This panel cannot be shown: ${faultText(error)}`}</div>
    )}>
      {children}
    </DrawGuard>
  );
}
