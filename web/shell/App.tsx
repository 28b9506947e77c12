// The application frame. Panels and services mount here as they are built.
export function App() {
  return <div className="app" data-testid="app-root" />;
}
