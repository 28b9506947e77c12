// Keeps a fault while drawing one part of the canvas inside that part: the part shows its fallback
// in place of its drawing, and everything around it (the rest of the map, the toolbar) stays. The
// part draws again when its reset key changes (new props, another tree or project).
import { Component, type ReactNode } from 'react';

export interface DrawGuardProps {
  /** Changes whenever what the part draws changes; a new key retries a failed drawing. */
  resetKey: unknown;
  fallback: (error: unknown) => ReactNode;
  children: ReactNode;
}

interface State { error: unknown; failed: boolean }

export class DrawGuard extends Component<DrawGuardProps, State> {
  state: State = { error: null, failed: false };

  static getDerivedStateFromError(error: unknown): State {
    return { error, failed: true };
  }

  componentDidUpdate(prev: DrawGuardProps): void {
    if (this.state.failed && prev.resetKey !== this.props.resetKey) this.setState({ error: null, failed: false });
  }

  render(): ReactNode {
    return this.state.failed ? this.props.fallback(this.state.error) : this.props.children;
  }
}

/** The short message of a drawing fault, for the line that replaces the drawing. */
export function faultText(error: unknown): string {
  return error instanceof Error ? error.message : 'unknown error';
}
