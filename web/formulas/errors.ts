// Every failure of the formula language carries its message text alone; callers record the text.
export class FormulaError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'FormulaError';
  }
}

/** The message of anything thrown while parsing or evaluating (our own errors and engine errors alike). */
export function errorMessage(err: unknown): string {
  if (err instanceof Error) return err.message;
  return String(err);
}
