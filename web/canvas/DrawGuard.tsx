// Keeps a fault while drawing one part of the page inside that part: the part shows its fallback in
// place of its drawing, and everything around it (the rest of the map, the toolbar, the other panels)
// stays. The part draws again when its reset key changes (new props, another tree or project) or, for a
// part that reads stores, at the next change of one of them.
import { Component, type ReactNode } from 'react';

/** A store as the guard watches it: a change of its state retries a failed drawing. */
export interface Watched {
  subscribe(listener: () => void): () => void;
}

export interface DrawGuardProps {
  /** Changes whenever what the part draws changes; a new key retries a failed drawing. */
  resetKey?: unknown;
  /** Stores the part reads; the next change of any of them retries a failed drawing. */
  retryOn?: readonly Watched[];
  fallback: (error: unknown) => ReactNode;
  children: ReactNode;
}

interface State { error: unknown; failed: boolean }

export class DrawGuard extends Component<DrawGuardProps, State> {
  state: State = { error: null, failed: false };
  private unsubscribe: (() => void)[] = [];

  static getDerivedStateFromError(error: unknown): State {
    return { error, failed: true };
  }

  componentDidMount(): void {
    this.unsubscribe = (this.props.retryOn ?? []).map((store) => store.subscribe(() => this.retry()));
  }

  componentWillUnmount(): void {
    for (const stop of this.unsubscribe) stop();
    this.unsubscribe = [];
  }

  componentDidUpdate(prev: DrawGuardProps): void {
    if (prev.resetKey !== this.props.resetKey) this.retry();
  }

  private retry(): void {
    if (this.state.failed) this.setState({ error: null, failed: false });
  }

  render(): ReactNode {
    return this.state.failed ? this.props.fallback(this.state.error) : this.props.children;
  }
}

/** The short message of a drawing fault, for the line that replaces the drawing. */
export function faultText(error: unknown): string {
  return error instanceof Error ? error.message : 'unknown error';
}
