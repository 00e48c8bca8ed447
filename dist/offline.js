// Sem conexão: tenta abrir a plataforma de novo a cada 5 s (arquivo à parte: a CSP do app não aceita script embutido).
document.getElementById("tentar").addEventListener("click", () => location.reload());
setTimeout(() => location.reload(), 5000);
