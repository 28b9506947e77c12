// The stand-in's collaboration socket: `/yjs/<project id>?token=<access token>` upgraded on the
// stand-in's HTTP server and served by @y/websocket-server, which relays the Yjs sync and awareness
// messages and keeps each project's document in memory. A token that is not a valid access token is
// closed with 4401 (the page refreshes and reconnects); a user who is not a member of the project with
// 4403. `drop` cuts connections without a close handshake, as a lost network does.
import type { IncomingMessage, Server } from 'node:http';
import type { Duplex } from 'node:stream';
import { WebSocketServer, type WebSocket } from 'ws';
import { docs, setupWSConnection } from '@y/websocket-server/utils';
import type * as Y from 'yjs';

export interface CollabSocketOptions {
  /** The user an access token belongs to, or null when it is unknown or expired. */
  userOf(token: string): string | null;
  /** Whether that user may open the project. */
  mayOpen(userId: string, projectId: string): boolean;
}

export interface CollabSocket {
  /** Open sockets by project id (and of one user, when given). */
  connections(projectId?: string, userId?: string): WebSocket[];
  /** Cuts every connection (of one project, and of one user, when given) without a close handshake. */
  drop(projectId?: string, userId?: string): void;
  /** When the last connection of a user to a project was accepted (Date.now()), or 0. */
  openedAt(projectId: string, userId: string): number;
  /** The service's copy of a project's shared document, once somebody opened it. */
  document(projectId: string): Y.Doc | null;
  /** Bytes received from pages over all sockets. */
  bytesReceived(): number;
  close(): void;
}

export function attachCollabSocket(server: Server, options: CollabSocketOptions): CollabSocket {
  const wss = new WebSocketServer({ noServer: true });
  const open = new Map<WebSocket, { projectId: string; userId: string }>();
  const opened = new Map<string, number>();
  const rooms = new Set<string>();
  let received = 0;

  const onUpgrade = (req: IncomingMessage, socket: Duplex, head: Buffer) => {
    const url = new URL(req.url ?? '/', 'http://stand-in');
    if (!url.pathname.startsWith('/yjs/')) {
      socket.destroy();
      return;
    }
    let projectId: string;
    try {
      projectId = decodeURIComponent(url.pathname.slice('/yjs/'.length));
    } catch {
      socket.destroy();
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => {
      const userId = options.userOf(url.searchParams.get('token') ?? '');
      if (!userId) return ws.close(4401, 'Unauthorized');
      if (!options.mayOpen(userId, projectId)) return ws.close(4403, 'Forbidden');
      open.set(ws, { projectId, userId });
      opened.set(`${projectId}\n${userId}`, Date.now());
      rooms.add(projectId);
      ws.on('message', (data: Buffer | ArrayBuffer | Buffer[]) => { received += Array.isArray(data) ? data.reduce((n, d) => n + d.length, 0) : data.byteLength; });
      ws.on('close', () => open.delete(ws));
      setupWSConnection(ws, req, { docName: projectId, gc: true });
    });
  };
  server.on('upgrade', onUpgrade);

  const connections = (projectId?: string, userId?: string) => [...open]
    .filter(([, c]) => (projectId === undefined || c.projectId === projectId) && (userId === undefined || c.userId === userId))
    .map(([ws]) => ws);

  return {
    connections,
    drop(projectId, userId) {
      for (const ws of connections(projectId, userId)) ws.terminate();
    },
    openedAt: (projectId, userId) => opened.get(`${projectId}\n${userId}`) ?? 0,
    document: (projectId) => (docs.get(projectId) as Y.Doc | undefined) ?? null,
    bytesReceived: () => received,
    close() {
      server.off('upgrade', onUpgrade);
      for (const ws of open.keys()) ws.terminate();
      for (const room of rooms) {
        docs.get(room)?.destroy();
        docs.delete(room);
      }
      wss.close();
    },
  };
}
