// playwright-core as the page's browser tests install it (tests/launcher/page/package.json).
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const page_tests = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..", "page", "package.json");
export const { chromium } = createRequire(page_tests)("playwright-core");
