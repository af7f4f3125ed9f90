// Embeds a Flash movie into an element of the page: new SWFObject(src, id, width, height).write(elementId).
function SWFObject(src, id, width, height) {
    this.src = src;
    this.id = id;
    this.width = width;
    this.height = height;
    this.variables = [];
}

SWFObject.prototype.addVariable = function (name, value) {
    this.variables.push(encodeURIComponent(name) + "=" + encodeURIComponent(value));
};

SWFObject.prototype.write = function (elementId) {
    var element = document.getElementById(elementId);
    if (!element) {
        return false;
    }
    element.innerHTML = '<embed type="application/x-shockwave-flash" src="' + this.src + '" id="' + this.id +
        '" width="' + this.width + '" height="' + this.height + '" flashvars="' + this.variables.join("&") + '">';
    return true;
};
