// The comments panel at the right of the canvas: the selected node's thread with the input, then the
// other nodes' threads. It follows the open project's cloud id and polls while it is mounted.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useStore } from 'zustand';
import { authStore } from './authStore';
import { commentsStore, formatCommentAge, type ProjectComment } from './commentsStore';
import { UserAvatar } from '../collab/UserAvatar';
import { documentStore } from '../document/store';
import { viewStore } from '../canvas/viewStore';
import './comments.css';

const maxCommentLength = 2000;

const cut = (text: string, max: number) => (text.length > max ? text.slice(0, max) + '...' : text);

function CloseIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round">
      <path d="M18 6L6 18M6 6l12 12" />
    </svg>
  );
}

function SendIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round"
      strokeLinejoin="round">
      <path d="M5 12h14M12 5l7 7-7 7" />
    </svg>
  );
}

export function CommentItem({ comment, currentUserId }: { comment: ProjectComment; currentUserId: string | null }) {
  const { resolveComment, deleteComment } = commentsStore.getState();
  return (
    <div className={'comment-item' + (comment.resolved ? ' comment-resolved' : '')} data-comment-id={comment.id}>
      <div className="comment-header">
        <UserAvatar name={comment.user_name} src={comment.user_avatar} size={22} />
        <span className="comment-author">{comment.user_name || 'Anonymous'}</span>
        <span className="comment-age">{formatCommentAge(comment.created_at)}</span>
      </div>
      <div className="comment-text">{comment.text}</div>
      <div className="comment-actions">
        <button className="comment-action-btn comment-resolve-btn" title={comment.resolved ? 'Unresolve' : 'Resolve'}
          onClick={() => void resolveComment(comment.id, !comment.resolved)}>
          {comment.resolved ? 'Resolved' : 'Resolve'}
        </button>
        {currentUserId !== null && currentUserId === comment.user_id && (
          <button className="comment-action-btn comment-delete-btn" onClick={() => void deleteComment(comment.id)}>Delete</button>
        )}
      </div>
    </div>
  );
}

export function CommentsPanel() {
  const cloudProjectId = useStore(documentStore, (s) => s.cloudProjectId);
  const selectedNodeId = useStore(documentStore, (s) => s.selectedNodeId);
  // The node texts in the headers follow the tree.
  useStore(documentStore, (s) => s.root);
  const currentUserId = useStore(authStore, (s) => s.user?.id ?? null);
  const comments = useStore(commentsStore, (s) => s.comments);
  const loading = useStore(commentsStore, (s) => s.loading);
  const [text, setText] = useState('');
  const [sending, setSending] = useState(false);
  const [sendError, setSendError] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const store = commentsStore.getState();
    store.setProjectId(cloudProjectId);
    if (cloudProjectId) store.startPolling();
    setSendError(null);
    return () => commentsStore.getState().stopPolling();
  }, [cloudProjectId]);

  const doc = documentStore.getState();
  const selected = selectedNodeId ? doc.findNode(selectedNodeId) : null;
  const trimmed = text.trim();

  const send = async (e: FormEvent) => {
    e.preventDefault();
    if (!trimmed || !selectedNodeId || sending) return;
    setSending(true);
    setSendError(null);
    const added = await commentsStore.getState().addComment(selectedNodeId, trimmed);
    setSending(false);
    // A comment that did not arrive keeps its text, so it can be sent again.
    if (added) setText('');
    else setSendError(commentsStore.getState().error ?? 'Comment not sent');
    input.current?.focus();
  };

  const own = selectedNodeId ? comments.filter((c) => c.node_id === selectedNodeId) : [];
  const groups = new Map<string, ProjectComment[]>();
  for (const c of comments) {
    if (selectedNodeId && c.node_id === selectedNodeId) continue;
    const list = groups.get(c.node_id);
    if (list) list.push(c);
    else groups.set(c.node_id, [c]);
  }

  return (
    <div className="comments-panel">
      <div className="comments-panel-header">
        <span className="comments-panel-title">Comments</span>
        <button className="comments-panel-close" title="Close" onClick={viewStore.getState().toggleComments}><CloseIcon /></button>
      </div>
      <div className="comments-panel-body">
        {selectedNodeId && (
          <div className="comments-section comments-section-selected">
            <div className="comments-section-title">{cut(selected?.text || 'Untitled', 30)}</div>
            {own.map((c) => <CommentItem key={c.id} comment={c} currentUserId={currentUserId} />)}
            {own.length === 0 && !loading && <div className="comments-empty-node">No comments on this node yet.</div>}
            <form className="comment-form" onSubmit={(e) => void send(e)}>
              <input ref={input} className="comment-input" placeholder="Add a comment..." maxLength={maxCommentLength}
                value={text} onChange={(e) => setText(e.target.value)} />
              <button type="submit" className="comment-send-btn" title="Send" disabled={sending || trimmed === ''}>
                <SendIcon />
              </button>
            </form>
            {sendError && <div className="comment-send-error" role="alert">{sendError}</div>}
          </div>
        )}
        {groups.size > 0 && (
          <div className="comments-section">
            {selectedNodeId && <div className="comments-section-title">Other nodes</div>}
            {[...groups].map(([nodeId, list]) => (
              <div key={nodeId} className="comments-group">
                <button className="comments-group-header" onClick={() => documentStore.getState().selectNode(nodeId)}>
                  {cut(doc.findNode(nodeId)?.text ?? 'Deleted node', 40)}
                </button>
                {list.map((c) => <CommentItem key={c.id} comment={c} currentUserId={currentUserId} />)}
              </div>
            ))}
          </div>
        )}
        {comments.length === 0 && !loading && (
          <div className="comments-empty">
            <div>No comments yet.</div>
            <div>Select a node and add one.</div>
          </div>
        )}
      </div>
    </div>
  );
}
