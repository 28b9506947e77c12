/** The count of unresolved comments on a Comments control: none at zero, "9+" above nine. */
export function CommentsBadge({ count }: { count: number }) {
  return count > 0 ? <span className="toolbar-badge">{count > 9 ? '9+' : count}</span> : null;
}
