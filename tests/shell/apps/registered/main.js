// @ts-check
// A component the host registers: its own method type-checks, an undeclared one does not.
import { chart } from "rari-dodorivod";

export const good = chart("sales").series([1, 2, 3]);
export const bad = chart("sales").p(4);
