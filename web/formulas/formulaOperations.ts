// The formula half of the document store: setting and removing a node's formulas, and a formula
// pass over the open project, each on the store `host` gives.
import { evaluateFormulas, removeNodeFormula, setNodeFormula, type FormulaHost } from './formulaStore';

export interface FormulaOperations {
  setNodeFormula(id: string, propPath: string, formula: string): void;
  removeNodeFormula(id: string, propPath: string): void;
  _evaluateFormulas(): void;
}

declare module '../document/store' {
  interface DocumentOperations extends FormulaOperations {}
}

export function createFormulaOperations(host: () => FormulaHost): FormulaOperations {
  return {
    setNodeFormula: (id, propPath, formula) => setNodeFormula(host(), id, propPath, formula),
    removeNodeFormula: (id, propPath) => removeNodeFormula(host(), id, propPath),
    _evaluateFormulas: () => evaluateFormulas(host()),
  };
}
